#pragma once
// 1 while the client plays online, 0 offline.
extern int clientZoduve;
