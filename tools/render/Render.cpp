#include "render/Render.h"

int renderMain (int, char**) { return 0; }
