#pragma once
// Facts of the build tree, compiled into one small generated file so that no other
// compile command carries an absolute path (a fresh clone elsewhere then reuses the
// compiler cache).
#include <string>

// The source folder this program was built from (a fallback resource location).
std::string tessory_source_dir();
