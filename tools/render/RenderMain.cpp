/*
 * Entry point of the render tool; passes the command line to renderMain unchanged.
 */
#include "render/Render.h"

int main (int argc, char** argv) { return renderMain (argc, argv); }
