// The music in a part's logic test: the points named in the list have been passed, no other.
#pragma once

#include <algorithm>
#include <vector>

#include "files/syncs.h"

struct Passed {
  std::vector<syncs::Point> points;
  bool operator()(const syncs::Point& p) const { return std::find(points.begin(), points.end(), p) != points.end(); }
};
