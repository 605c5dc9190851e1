// The show's trigonometry: sine, cosine, tangent and their inverses in float and double, the
// same bits on every machine. The C libraries round these differently from one CPU and release
// to the next (the amd64 and arm64 ones differ by an ulp on the scene's camera angles), so the
// show calls these instead. They use only IEEE 754 operations that are exact by the standard
// (+ - x / and sqrt, each rounded once, never fused) and integer arithmetic, so any conforming
// machine built without contraction gives the same results.
//
// Accuracy: every result is within 1 ulp of the correctly rounded one for every finite argument
// (they evaluate in double-double, about 100 bits, and round once at the end, so in practice
// they are correctly rounded). Arguments are radians; a sine or cosine of any size is reduced
// exactly against 2/pi, so sin(1e300) is as good as sin(1).
// Special values: signed zeros keep their sign where the function is odd; infinities give a NaN
// for sin, cos and tan; asin and acos outside [-1, 1] give a NaN; atan2 follows C99 (signed
// zeros and infinities in either argument). Every NaN result is the one quiet NaN with a clear
// sign bit, whatever came in, so even a NaN has the same bits everywhere.
#pragma once

namespace trig {

float sin(float x);
float cos(float x);
void sincos(float x, float& s, float& c);  // both from one argument reduction
float tan(float x);
float asin(float x);                       // [-pi/2, pi/2]
float acos(float x);                       // [0, pi]
float atan(float x);                       // (-pi/2, pi/2)
float atan2(float y, float x);             // the angle of (x, y), [-pi, pi]

double sin(double x);
double cos(double x);
void sincos(double x, double& s, double& c);
double tan(double x);
double asin(double x);
double acos(double x);
double atan(double x);
double atan2(double y, double x);

}  // namespace trig
