// Shared by the skin fuzz targets: parse a document and put every
// attribute value through each value syntax the layouts use.
#pragma once

#include <string>

void ExerciseSkinXml(const std::string& bytes);
