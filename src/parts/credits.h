// The credits: soft light bars sway over a picture while the greetings and then the credits
// scroll through a pulsing band; last the band, the bars and the picture fade away.
#pragma once

void creditsPart();
