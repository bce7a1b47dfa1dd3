// An offline scenario's own map picture in place of the generated ground layers.
#include "map/mapplayers.h"

#include "app/pi.h"
#include "script/scenario.h"
#include "ui/ui.h"

#include <strings.h>

namespace {

bool isGroundLayer(const std::string& name)
{
    for (const char* n : {"texture", "icon", "topo"})
        if (strcasecmp(name.c_str(), n) == 0)
            return true;
    return false;
}

} // namespace

CustomMapLayer::CustomMapLayer() : loadPicture(uiTextureIndexByName), pictureValid(piIsTextureValid) { minScale = 0; }

void CustomMapLayer::PictureSize(float viewWidth, float scale, float* width, float* height)
{
    const float p = scale > 8 ? viewWidth * 0.125f : scale != 0 ? viewWidth / scale : viewWidth;
    *width = p != 0 ? 855.0f / p : 0;
    *height = p != 0 ? 400.0f / p : 0;
}

void CustomMapLayer::Render(SuperCellMapView* mapView, int32_t, int32_t, int32_t, int32_t)
{
    view = mapView;
    if (!view)
        return;
    if (firstDraw) {
        const std::string path = scenResolveTerrainPath("map.bmp");
        picture = path.empty() ? -1 : loadPicture(path.c_str());
        if (!pictureValid(picture, 0)) {
            enabled = false;
            return;
        }
        for (const auto& layer : view->Renderers())
            if (layer.get() != this && isGroundLayer(layer->name))
                layer->enabled = false;
        firstDraw = false;
    }
    if (!pictureValid(picture, 0))
        return;
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc)
        return;
    float w, h;
    PictureSize(view->Width(), view->Scale(), &w, &h);
    // The picture keeps its size in pixels whatever the zoom, so it is a fixed plate: centred
    // on the middle of the view (centred on a corner, three quarters of it would lie outside).
    float cx, cy;
    view->ScreenToMap(view->Width() / 2, view->Height() / 2, &cx, &cy);
    gc->PushMatrix();
    gc->SetColor(1, 1, 1, 1);
    view->DrawMapRect(picture, cx - w / 2, cy - h / 2, w, h);
    gc->SetColor(1, 1, 1, 1);
    gc->PopMatrix();
}
