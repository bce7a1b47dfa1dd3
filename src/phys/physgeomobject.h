#pragma once
// The world object a collision geometry belongs to.
struct OBJECT;
struct dxGeom;

// The object of a geometry transform made for a placed object's model; null for other geometry.
OBJECT* physGeomGetObject(dxGeom* geom);
