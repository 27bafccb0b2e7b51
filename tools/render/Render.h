#pragma once

int renderMain (int argc, char** argv);
