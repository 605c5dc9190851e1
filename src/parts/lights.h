// The lights part: five soft point lights drift over a picture on music module 1.
#pragma once

void lightsPart();
