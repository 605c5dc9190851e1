// The keyframer: spline set-up of tracks, track evaluation at a frame, and VudeAnimate (object
// and camera matrices, the hierarchy, the vertex transform into camera space).
#include <cmath>
#include <cstdint>

#include "platform/trig.h"
#include "vude/vudeint.h"

namespace vude {
namespace {

// Single-precision π, used for the fov angle in cameraMatrix and for the half turns added in
// slerpLong.
constexpr float kPi = 3.14159265358979f;
// π/2, used by qlog and qlndif as the angle when the atan denominator is zero.
constexpr float kHalfPi = 1.5707964f;
// VudeSplineInitRotation compares the value[0] of neighbouring keys against this.
constexpr float kTwoPiLimit = 6.28318430718f;  // accumulated angles further apart turn fully
// 1/(2π) in double. VudeTrackRotation multiplies the angle difference of two keys by it and
// truncates the result to count whole turns.
constexpr double kInvTwoPi = 0.15915494309188485;
constexpr float kFovPerDegree = 0.0055555556f;  // 1/180 as the float the fov maths uses

// ---- Quaternions ------------------------------------------------------------------------

VudeQuat qmul(VudeQuat a, VudeQuat b) {
  // Hamilton product with w first. It is not commutative, so qmul(a, b) and qmul(b, a) differ for
  // most pairs, and every caller depends on the argument order.
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x};
}
float qdot(VudeQuat a, VudeQuat b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }
float qlen(VudeQuat a) { return std::sqrt(qdot(a, a)); }
VudeQuat qscale(VudeQuat a, float s) { return {a.w * s, a.x * s, a.y * s, a.z * s}; }
VudeQuat qadd(VudeQuat a, VudeQuat b) { return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z}; }

// Conjugate over the squared length; the division is skipped for a squared length of exactly 1.
VudeQuat qinverse(VudeQuat a) {
  // qdot(a, a) is the squared length. For a unit quaternion the conjugate alone is the inverse,
  // hence the skipped division.
  const float sq = qdot(a, a);
  VudeQuat c = {a.w, -a.x, -a.y, -a.z};
  if (sq != 1.0f) c = qscale(c, 1.0f / sq);
  return c;
}

// Scales a to unit length, then negates the vector part; the input must have nonzero length.
VudeQuat qnormConjugate(VudeQuat a) {
  const VudeQuat n = qscale(a, 1.0f / qlen(a));
  return {n.w, -n.x, -n.y, -n.z};
}

// The angle is atan(|v| / w), and the vector part is multiplied by it. For a pure quaternion {0,
// axis}, as VudeSplineInitRotation passes, w is 0, so the result is the axis times π/2: {0, 0, 0,
// 1} gives {0, 0, 0, π/2}.
VudeQuat qlog(VudeQuat q) {
  const float v = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  const float a = q.w == 0.0f ? kHalfPi : trig::atan(v / q.w);
  return {0.0f, a * q.x, a * q.y, a * q.z};
}

// Gives the log of a⁻¹·b. m is the relative rotation, d is the cosine of the angle between a and
// b, and atan(s/d)/s scales m's vector part to that angle. Example: a = {1,0,0,0} and b = {cos θ,
// sin θ, 0, 0} give m = b, s = sin θ, d = cos θ, and the result {0, θ, 0, 0}. When s is 0 the
// division is skipped, and the vector part is zero anyway.
VudeQuat qlndif(VudeQuat a, VudeQuat b) {
  const VudeQuat m = qmul(qinverse(a), b);
  const float s = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
  const float d = qdot(a, b) / (qlen(a) * qlen(b));
  float angle = d == 0.0f ? kHalfPi : trig::atan(s / d);
  if (s != 0.0f) angle /= s;
  return {0.0f, angle * m.x, angle * m.y, angle * m.z};
}

// Inverse of the log form: a vector of length a becomes {cos a, v·sin a / a}. A zero vector gives
// the identity {1,0,0,0} through f = 1. Example: {0, π/2, 0, 0} gives {0, 1, 0, 0}.
VudeQuat qexp(VudeQuat q) {
  const float a = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  const float f = a == 0.0f ? 1.0f : trig::sin(a) / a;
  return {trig::cos(a), q.x * f, q.y * f, q.z * f};
}

// Spherical interpolation by the shortest path.
VudeQuat slerp(VudeQuat a, VudeQuat b, float t) {
  // Uses |h|, so the arc w is at most π/2. When a and b are within 1e-6 of parallel, sin w is near
  // zero and plain linear weights are used instead. Negating fb for h < 0 blends toward −b, the
  // same rotation as b, which keeps the path short. At t = 0, fa = 1 and fb = 0, giving a.
  const float h = qdot(a, b);
  float fa, fb;
  if (1.0f - std::fabs(h) >= 0.000001f) {
    const float w = trig::acos(std::fabs(h));
    const float sw = trig::sin(w);
    fa = trig::sin(w - t * w) / sw;
    fb = trig::sin(t * w) / sw;
  } else {
    fa = 1.0f - t;
    fb = t;
  }
  if (h < 0.0f) fb = -fb;
  return qadd(qscale(a, fa), qscale(b, fb));
}

// Spherical interpolation along the great circle through a and b for a rotation of `spin`
// whole turns and a part (the sign of spin says which way the angle went; it does not matter
// here, as the axis carries the direction). Each turn of the rotation is a half circle of the
// quaternions: after an even count of turns b lies ahead of a along the short arc w, and the
// path is w plus the turns; after an odd count b lies behind, and the path runs the other way
// round the circle, (count + 1) half circles less w. Without spin this is the plain arc from a
// to b without the shortest-path sign flip.
VudeQuat slerpLong(VudeQuat a, VudeQuat b, float spin, float t) {
  const float h = qdot(a, b);
  float fa, fb;
  if (1.0f - std::fabs(h) >= 0.000001f) {
    const float w = trig::acos(h);
    const float turns = std::fabs(spin);
    // acos without fabs puts w in [0, π], and spin comes from trunc, so turns is a whole number.
    // Turns 0 gives arc w, turns 2 gives w + 2π, and turns 1 gives w − 2π, a negative arc that
    // sweeps the other way.
    const float arc = std::fmod(turns, 2.0f) == 0.0f ? w + turns * kPi : w - (turns + 1.0f) * kPi;
    const float angle = arc * t;
    const float sw = trig::sin(w);
    fa = trig::sin(w - angle) / sw;
    fb = trig::sin(angle) / sw;
  } else {
    // Within 1e-6 of parallel the weights are linear, whatever the spin.
    fa = 1.0f - t;
    fb = t;
  }
  // There is no sign flip here, unlike slerp, so a negative dot product keeps the long way round.
  return qadd(qscale(a, fa), qscale(b, fb));
}

// ---- Spline set-up ----------------------------------------------------------------------

int countKeys(const VudeTrack* track) {
  // Counted once so VudeSplineInit can tell the one-key, two-key and longer cases apart.
  int n = 0;
  for (const VudeKey* k = track->keys; k; k = k->next) ++n;
  return n;
}

// Frame-spacing factors of a key between neighbours at pFrame and qFrame, with the continuity
// adjustment. Neighbours on the same frame as the key give factors of 1.
void spacing(const VudeKey* k, float pFrame, float qFrame, float& fp, float& fn) {
  // dt is half the distance between the neighbours. Example: neighbours at 0 and 30 with the key
  // at 10 give dt = 15, fp = 0.667 and fn = 1.333. The last two lines blend each factor toward 1
  // by |continuity|: c = 0 leaves it, c = 1 makes it 1, and c = 0.5 turns 0.667 into 0.833.
  const float dt = 0.5f * (qFrame - pFrame);
  if (dt == 0.0f) {
    fp = fn = 1.0f;
  } else {
    fp = (k->frame - pFrame) / dt;
    fn = (qFrame - k->frame) / dt;
  }
  const float c = std::fabs(k->continuity);
  fp = fp + c - c * fp;
  fn = fn + c - c * fn;
}

// Tension-continuity-bias tangents of an inner key.
void innerTangents(VudeKey* k, const VudeKey* p, float pFrame, const VudeKey* q, float qFrame) {
  float fp, fn;
  spacing(k, pFrame, qFrame, fp, fn);
  const float tm = 0.5f * (1.0f - k->tension);
  const float cm = 1.0f - k->continuity, cp = 2.0f - cm;
  const float bm = 1.0f - k->bias, bp = 2.0f - bm;
  const float ksm = tm * cm * bp * fp, ksp = tm * cp * bm * fp;
  const float kdm = tm * cp * bp * fn, kdp = tm * cm * bm * fn;
  for (int c = 0; c < 4; ++c) {
    const float dm = k->value[c] - p->value[c];
    const float dp = q->value[c] - k->value[c];
    k->ds[c] = ksm * dm + ksp * dp;
    k->dd[c] = kdm * dm + kdp * dp;
  }
}

// The end tangent of a track's first or last key from its two nearest keys.
float endTangent(float tension, float d1, float d2, float e1, float e2) {
  const float ratio = e2 == 0.0f ? 0.5f : e1 / (2.0f * e2);
  return (1.0f - tension) * (d2 * (0.5f + 0.25f - ratio) + 1.5f * (d1 - 0.5f * d2));
}

}  // namespace
}  // namespace vude

using namespace vude;

// Fills the ds and dd tangents that the Float, Vector and Colour evaluators read; the keys' next
// and prev links must already be set. A null track or one without keys gives VUDE_ERR_NULL, and a
// single key gives VUDE_ERR_SPLINE_KEYS. hermite reads only a segment's start dd and end ds, so
// the first key's ds and the last key's dd are never read.
int VudeSplineInit(VudeTrack* track) {
  if (!track || !track->keys) return VUDE_ERR_NULL;
  const int n = countKeys(track);
  if (n == 1) return VUDE_ERR_SPLINE_KEYS;
  VudeKey* k0 = track->keys;
  VudeKey* k1 = k0->next;
  VudeKey* last = k0;
  while (last->next) last = last->next;
  if (n == 2) {
    // With two keys, both read tangents are the straight difference scaled by (1 − tension), and
    // the unread outer ends are zero.
    for (int c = 0; c < 4; ++c) {
      const float d = k1->value[c] - k0->value[c];
      k0->ds[c] = 0.0f;
      k0->dd[c] = d * (1.0f - k0->tension);
      k1->ds[c] = d * (1.0f - k1->tension);
      k1->dd[c] = 0.0f;
    }
    return VUDE_OK;
  }
  // Inner keys only: the loop stops at the last key because innerTangents needs k->next.
  for (VudeKey* k = k1; k->next; k = k->next)
    innerTangents(k, k->prev, k->prev->frame, k->next, k->next->frame);
  VudeKey* beforeLast = last->prev;
  // On a looping track, the first and last keys take neighbours across the wrap. Example: with
  // length 100 and keys at 0, 40 and 100, k0 sees the key at 40 as its previous neighbour at −60,
  // and the last key sees k1 at 140 as its next.
  if (track->flags == VUDE_TRACK_LOOP) {
    innerTangents(k0, beforeLast, beforeLast->frame - track->frames, k1, k1->frame);
    innerTangents(last, beforeLast, beforeLast->frame, k1, k1->frame + track->frames);
    return VUDE_OK;
  }
  VudeKey* k2 = k1->next;
  // With exactly three keys, k2 is the last key and third is the first, so both ends use all three
  // keys. Only k0's dd and the last key's ds are set here, the two that hermite reads.
  VudeKey* third = beforeLast->prev;
  for (int c = 0; c < 4; ++c) {
    k0->dd[c] = endTangent(k0->tension, k1->value[c] - k0->value[c], k2->value[c] - k0->value[c],
                           k1->frame - k0->frame, k2->frame - k0->frame);
    last->ds[c] = endTangent(last->tension, last->value[c] - beforeLast->value[c],
                             last->value[c] - third->value[c], last->frame - beforeLast->frame,
                             last->frame - third->frame);
  }
  return VUDE_OK;
}

// Builds each key's controlIn and controlOut, which the spline mode of VudeTrackRotation blends
// with. Every key needs quat and value set, and the track needs at least two keys. value[0] is
// read as an accumulated angle and value[1..3] as an axis.
int VudeSplineInitRotation(VudeTrack* track) {
  if (!track || !track->keys) return VUDE_ERR_NULL;
  if (!track->keys->next) return VUDE_ERR_SPLINE_KEYS;
  for (VudeKey* k = track->keys; k; k = k->next) {
    const VudeKey* p = k->prev;
    const VudeKey* q = k->next;
    VudeQuat qm = {0, 0, 0, 0}, qp = {0, 0, 0, 0};
    if (p) {
      // When neighbouring angles differ by more than about a full turn, the key's axis log is
      // used, since two quaternions fix a rotation only up to whole turns.
      if (std::fabs(k->value[0] - p->value[0]) > kTwoPiLimit) {
        qm = qlog({0.0f, k->value[1], k->value[2], k->value[3]});
      } else {
        VudeQuat r = p->quat;
        // A neighbour whose dot product with this key is negative is replaced by its normalised
        // conjugate before the log-difference.
        if (qdot(r, k->quat) < 0.0f) r = qnormConjugate(r);
        qm = qlndif(r, k->quat);
      }
    }
    if (q) {
      if (std::fabs(q->value[0] - k->value[0]) > kTwoPiLimit) {
        qp = qlog({0.0f, q->value[1], q->value[2], q->value[3]});
      } else {
        VudeQuat r = q->quat;
        if (qdot(r, k->quat) < 0.0f) r = qnormConjugate(r);
        qp = qlndif(k->quat, r);
      }
    }
    // An end key has only one neighbour, so the missing side copies the other.
    if (!p) qm = qp;
    if (!q) qp = qm;
    float fp = 1.0f, fn = 1.0f;
    if (p && q) spacing(k, p->frame, q->frame, fp, fn);
    const float tm = 0.5f * (1.0f - k->tension);
    const float cm = 1.0f - k->continuity, cp = 2.0f - cm;
    const float bm = 1.0f - k->bias, bp = 2.0f - bm;
    // With tension, continuity and bias at 0 and spacing factors of 1, in and outq both equal
    // 0.5·(qm − qp). For a steady rotation qm equals qp, so both are zero, qexp gives the
    // identity, and the control points sit on the key itself.
    const VudeQuat in = qadd(qscale(qm, tm * cp * bp * fn), qscale(qp, tm * cm * bm * fn - 1.0f));
    const VudeQuat outq =
        qadd(qscale(qm, 1.0f - tm * cm * bp * fp), qscale(qp, -(tm * cp * bm * fp)));
    k->controlIn = qmul(k->quat, qexp(qscale(in, 0.5f)));
    k->controlOut = qmul(k->quat, qexp(qscale(outq, 0.5f)));
  }
  return VUDE_OK;
}

namespace vude {
namespace {

// Negative frames are refused; repeating and looping tracks wrap the frame by their length.
int prepare(const VudeTrack* track, float& frame, bool repeats) {
  // The frame check comes first, so a negative frame reports VUDE_ERR_FRAME even for a null track.
  // Wrapping is by fmod: a length of 100 maps frame 250 to 50. Colour and morph tracks pass
  // repeats as false and are never wrapped.
  if (frame < 0.0f) return VUDE_ERR_FRAME;
  if (!track || !track->keys) return VUDE_ERR_NULL;
  if (repeats && track->flags != VUDE_TRACK_NONE) frame = std::fmod(frame, track->frames);
  return VUDE_OK;
}

// The key that starts the segment holding the frame (a frame on a key ends the segment before
// it); remembered as the track's search key.
VudeKey* findSegment(VudeTrack* track, float frame) {
  // The last key found is reused as the start when the frame is not before it, so rising frames
  // walk only a few keys; an earlier frame restarts from the head. The strict > means a frame
  // exactly on a key stops at the key before it. With keys at 0, 10 and 20, frame 10 returns the
  // key at 0, and 10.5 returns the key at 10.
  VudeKey* k = (track->search && frame >= track->search->frame) ? track->search : track->keys;
  while (k->next && frame > k->next->frame) k = k->next;
  track->search = k;
  return k;
}

// Eased local time of the frame in the segment from k to its next key q.
float localTime(const VudeKey* k, const VudeKey* q, float frame) {
  // The start key's easeFrom and the end key's easeTo shape the time, and a sum above 1 is scaled
  // down to 1. The curve speeds up quadratically over [0, a), runs linearly, then slows over the
  // last b, with g keeping the end at 1. Example: a = b = 0.5 gives g = 1, so s = 0.25 maps to
  // 0.125 and s = 0.5 to 0.5. A zero a never takes the first branch, and a zero b is tested, so
  // neither divides by zero.
  const float span = q->frame - k->frame;
  // Keys on the same frame: the frame ends the segment.
  float s = span > 0.0f ? (frame - k->frame) / span : 1.0f;
  float a = k->easeFrom, b = q->easeTo;
  const float sum = a + b;
  if (sum == 0.0f) return s;
  if (sum > 1.0f) {
    a /= sum;
    b /= sum;
  }
  const float g = 1.0f / (2.0f - a - b);
  if (s < a) return g / a * s * s;
  if (b == 0.0f || s < 1.0f - b) return g * (2.0f * s - a);
  return 1.0f - g / b * (1.0f - s) * (1.0f - s);
}

// Hermite curve from k to q at local time s over the first `channels` channels.
void hermite(const VudeKey* k, const VudeKey* q, float s, float* out, int channels) {
  // Cubic Hermite basis: s = 0 gives k's value and s = 1 gives q's, with k->dd leaving k and q->ds
  // arriving at q.
  const float s2 = s * s, s3 = s2 * s;
  const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f, h2 = -2.0f * s3 + 3.0f * s2;
  const float h3 = s3 - 2.0f * s2 + s, h4 = s3 - s2;
  for (int c = 0; c < channels; ++c)
    out[c] = h1 * k->value[c] + h2 * q->value[c] + h3 * k->dd[c] + h4 * q->ds[c];
}

// Float, vector and colour tracks.
int evaluateChannels(VudeTrack* track, float frame, float* out, int channels, bool isColor) {
  // A frame before the first key, or a track of one key, yields the first key's value. Past the
  // last key, findSegment returns the last key and its value is held. Colour tracks skip the early
  // test but reach the same values through the hold branch.
  if (int code = prepare(track, frame, !isColor)) return code;
  const VudeKey* first = track->keys;
  if (!isColor && (!first->next || frame < first->frame)) {
    for (int c = 0; c < channels; ++c) out[c] = first->value[c];
    return VUDE_OK;
  }
  const VudeKey* k = findSegment(track, frame);
  if (k->next && frame >= k->frame) {
    hermite(k, k->next, localTime(k, k->next, frame), out, channels);
  } else {
    for (int c = 0; c < channels; ++c) out[c] = k->value[c];
  }
  return VUDE_OK;
}

// A world id stored in a key's float value.
int32_t keyId(float v) {
  // The range test keeps the conversion defined; NaN and values outside int32 give −1.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return -1;
  return int32_t(v);
}

}  // namespace
}  // namespace vude

// The public evaluators write *out only on VUDE_OK, so on an error the caller's value stays as it
// was. Colour tracks are evaluated with isColor set and so are never wrapped by repeat or loop.
int VudeTrackFloat(VudeTrack* track, float frame, float* out) {
  float v[1];
  const int code = evaluateChannels(track, frame, v, 1, false);
  if (code == VUDE_OK) *out = v[0];
  return code;
}

int VudeTrackVector(VudeTrack* track, float frame, VudeVector* out) {
  float v[3];
  const int code = evaluateChannels(track, frame, v, 3, false);
  if (code == VUDE_OK) *out = {v[0], v[1], v[2]};
  return code;
}

int VudeTrackColor(VudeTrack* track, float frame, VudeColor* out) {
  float v[3];
  const int code = evaluateChannels(track, frame, v, 3, true);
  if (code == VUDE_OK) *out = {v[0], v[1], v[2]};
  return code;
}

// The mode is chosen by VUDE_SLERP in the global flags. One mode is a plain shortest-path slerp
// between key quaternions. The other is the spline through the control points, which needs
// VudeSplineInitRotation to have run first.
int VudeTrackRotation(VudeTrack* track, float frame, VudeQuat* out) {
  if (int code = prepare(track, frame, true)) return code;
  if (state().flags & VUDE_SLERP) {
    const VudeKey* k = findSegment(track, frame);
    if (k->next && frame >= k->frame)
      *out = slerp(k->quat, k->next->quat, localTime(k, k->next, frame));
    else
      *out = k->quat;
    return VUDE_OK;
  }
  const VudeKey* first = track->keys;
  if (!first->next || frame < first->frame) {
    *out = first->quat;
    return VUDE_OK;
  }
  const VudeKey* k = findSegment(track, frame);
  const VudeKey* q = k->next;
  if (!q) {
    *out = k->quat;
    return VUDE_OK;
  }
  const float s = localTime(k, q, frame);
  // Whole turns between the keys' accumulated angles: a difference of 7.0 times 1/(2π) is 1.11,
  // truncated to 1. The outer blend weight 2s(1 − s) is 0 at both ends and 0.5 in the middle, so
  // the curve passes through the keys and the control points pull only between them.
  const float spin = float(std::trunc((q->value[0] - k->value[0]) * kInvTwoPi));
  *out = slerpLong(slerpLong(k->quat, q->quat, spin, s),
                   slerpLong(k->controlOut, q->controlIn, spin, s), 0.0f, 2.0f * s * (1.0f - s));
  return VUDE_OK;
}

// *out is cleared first, so it reads 0 (shown) even when an error is returned, and before the
// first key. Because findSegment stops before a key on its exact frame, a change takes effect just
// after that frame. Keys at 0 (value 0) and 10 (value 1) give 0 at frame 10 and 1 at 10.1.
int VudeTrackHide(VudeTrack* track, float frame, int32_t* out) {
  *out = 0;
  if (int code = prepare(track, frame, true)) return code;
  if (frame < track->keys->frame) return VUDE_OK;
  *out = findSegment(track, frame)->value[0] != 0.0f ? 1 : 0;
  return VUDE_OK;
}

// Morph tracks never wrap. Inside a segment, the result is the ids of both keys and the eased
// time. Before the first key it is that key to itself. Past the last key it is the previous key to
// the last, with alpha 1, so it is fully the last target.
int VudeTrackMorph(VudeTrack* track, float frame, VudeMorph* out) {
  if (int code = prepare(track, frame, false)) return code;
  const VudeKey* k = findSegment(track, frame);
  if (k->next && frame >= k->frame) {
    *out = {keyId(k->value[0]), keyId(k->next->value[0]), localTime(k, k->next, frame)};
  } else {
    const VudeKey* from = k->prev ? k->prev : k;
    *out = {keyId(from->value[0]), keyId(k->value[0]), 1.0f};
  }
  return VUDE_OK;
}

// ---- Frames -------------------------------------------------------------------------------

namespace {

// The three frame calls below share this check. A missing scene or keyframer list gives
// VUDE_ERR_NOT_LOADED, and a zero-length range gives VUDE_ERR_NO_FRAMES.
int checkFrames(const VudeScene* scene) {
  if (!scene || !scene->keyFirst) return VUDE_ERR_NOT_LOADED;
  if (scene->endFrame - scene->startFrame == 0.0f) return VUDE_ERR_NO_FRAMES;
  return VUDE_OK;
}

}  // namespace

int VudeFrameRange(float* start, float* end) {
  const VudeScene* scene = state().scene;
  if (int code = checkFrames(scene)) return code;
  if (start) *start = scene->startFrame;
  if (end) *end = scene->endFrame;
  return VUDE_OK;
}

// The range is half open: the start frame is accepted and the end frame refused. A NaN is refused
// too, since it fails both comparisons. VudeAnimate reads the frame stored here.
int VudeSetFrame(float frame) {
  VudeScene* scene = state().scene;
  if (int code = checkFrames(scene)) return code;
  if (!(scene->startFrame <= frame && frame < scene->endFrame)) return VUDE_ERR_FRAME;
  scene->currentFrame = frame;
  return VUDE_OK;
}

int VudeCurrentFrame(float* frame) {
  const VudeScene* scene = state().scene;
  if (int code = checkFrames(scene)) return code;
  if (frame) *frame = scene->currentFrame;
  return VUDE_OK;
}

// ---- Animation ----------------------------------------------------------------------------

namespace {

// A slot past the type's slot count gives null, which the Track functions turn into VUDE_ERR_NULL.
VudeTrack* slot(const VudeKeyNode* node, int index) {
  return index < VudeTrackSlots(node->type) ? node->tracks[index] : nullptr;
}

// [R | translate] x S.
VudeMatrix objectMatrix(const VudeObject* o) {
  const VudeQuat q = o->rotate;
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  const float r[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
      {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
      {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)},
  };
  const float s[3] = {o->scale.x, o->scale.y, o->scale.z};
  const float t[3] = {o->translate.x, o->translate.y, o->translate.z};
  VudeMatrix m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j] * s[j];
    m.m[i][3] = t[i];
  }
  return m;
}

// Writes each evaluated track straight into the world record the node points to. Return codes are
// not checked, so an empty slot or a failed evaluation leaves that field at its previous value.
// The hide flag is the exception: hidden starts at 0 and so clears VUDE_OBJ_HIDDEN. The object
// matrix is rebuilt last, from the freshly written translate, scale and rotate.
void animateNode(VudeKeyNode* node, float f) {
  switch (node->type) {
    case VUDE_KEY_CAMERA: {
      VudeCamera* c = static_cast<VudeCamera*>(node->object);
      VudeTrackVector(slot(node, VUDE_CAMERA_POSITION), f, &c->position);
      VudeTrackFloat(slot(node, VUDE_CAMERA_FOV), f, &c->fov);
      VudeTrackFloat(slot(node, VUDE_CAMERA_ROLL), f, &c->roll);
      break;
    }
    case VUDE_KEY_CAMERA_TARGET:
      VudeTrackVector(slot(node, VUDE_TARGET_POSITION), f,
                      &static_cast<VudeCamera*>(node->object)->target);
      break;
    case VUDE_KEY_LIGHT:
    case VUDE_KEY_SPOT: {
      VudeLight* l = static_cast<VudeLight*>(node->object);
      VudeTrackVector(slot(node, VUDE_LIGHT_POSITION), f, &l->position);
      VudeTrackColor(slot(node, VUDE_LIGHT_COLOR), f, &l->color);
      if (node->type == VUDE_KEY_SPOT) VudeTrackFloat(slot(node, VUDE_LIGHT_ROLL), f, &l->roll);
      break;
    }
    case VUDE_KEY_LIGHT_TARGET:
      VudeTrackVector(slot(node, VUDE_TARGET_POSITION), f,
                      &static_cast<VudeLight*>(node->object)->target);
      break;
    case VUDE_KEY_AMBIENT:
      VudeTrackColor(slot(node, VUDE_AMBIENT_COLOR), f,
                     &static_cast<VudeAmbient*>(node->object)->color);
      break;
    case VUDE_KEY_OBJECT: {
      VudeObject* o = static_cast<VudeObject*>(node->object);
      VudeTrackVector(slot(node, VUDE_OBJECT_POSITION), f, &o->translate);
      VudeTrackVector(slot(node, VUDE_OBJECT_SCALE), f, &o->scale);
      VudeTrackRotation(slot(node, VUDE_OBJECT_ROTATION), f, &o->rotate);
      int32_t hidden = 0;
      VudeTrackHide(slot(node, VUDE_OBJECT_HIDE), f, &hidden);
      if (hidden)
        o->flags |= VUDE_OBJ_HIDDEN;
      else
        o->flags &= ~VUDE_OBJ_HIDDEN;
      // VUDE_OBJ_MORPH is set only while a morph track evaluates, so objects without one are
      // transformed from their own vertices.
      VudeMorph morph;
      if (VudeTrackMorph(slot(node, VUDE_OBJECT_MORPH), f, &morph) == VUDE_OK) {
        o->morph = morph;
        o->flags |= VUDE_OBJ_MORPH;
      } else {
        o->flags &= ~VUDE_OBJ_MORPH;
      }
      o->matrix = objectMatrix(o);
      break;
    }
    default: break;
  }
}

// Children follow their parents; the list holds parents before children, so a grandchild gets
// the whole chain.
void applyHierarchy(VudeScene* scene) {
  for (VudeKeyNode* node = scene->keyFirst; node; node = node->next) {
    if (node->type == VUDE_KEY_OBJECT) {
      // p is a copy of the parent's matrix, already combined with its own parent's matrix when
      // that parent came earlier in the list. Object children are multiplied by the full matrix,
      // while cameras, lights and their targets only have their points moved through it.
      const VudeMatrix p = static_cast<VudeObject*>(node->object)->matrix;
      for (VudeKeyNode* child = node->child; child; child = child->sibling) {
        switch (child->type) {
          case VUDE_KEY_OBJECT: {
            VudeObject* o = static_cast<VudeObject*>(child->object);
            o->matrix = multiply(p, o->matrix);
            break;
          }
          case VUDE_KEY_CAMERA: {
            VudeCamera* c = static_cast<VudeCamera*>(child->object);
            c->position = transform(p, c->position);
            break;
          }
          case VUDE_KEY_CAMERA_TARGET: {
            VudeCamera* c = static_cast<VudeCamera*>(child->object);
            c->target = transform(p, c->target);
            break;
          }
          case VUDE_KEY_LIGHT:
          case VUDE_KEY_SPOT: {
            VudeLight* l = static_cast<VudeLight*>(child->object);
            l->position = transform(p, l->position);
            break;
          }
          case VUDE_KEY_LIGHT_TARGET: {
            VudeLight* l = static_cast<VudeLight*>(child->object);
            l->target = transform(p, l->target);
            break;
          }
          default: break;
        }
      }
    } else if (node->type == VUDE_KEY_CAMERA) {
      const VudeCamera* c = static_cast<VudeCamera*>(node->object);
      for (VudeKeyNode* child = node->child; child; child = child->sibling) {
        if (child->type != VUDE_KEY_LIGHT && child->type != VUDE_KEY_SPOT) continue;
        VudeLight* l = static_cast<VudeLight*>(child->object);
        // A light under a camera is offset by the camera's position only, with no rotation.
        l->position = add(c->position, l->position);
      }
    }
  }
}

}  // namespace

namespace vude {
namespace {

// World-to-camera matrix and projection factors from position, target, fov and roll.
void cameraMatrix(VudeCamera* c) {
  // Builds the rotation from the yaw and pitch of the direction to the target plus the roll, and
  // the projection factors from the field of view. sizeX, sizeY and aspect are read from the
  // record. A camera sitting on its target gets l = 1, so the pitch comes out as 0 instead of a
  // division by zero.
  const VudeVector d = sub(c->target, c->position);
  float l = length(d);
  if (l == 0.0f) l = 1.0f;
  const float yaw = trig::atan2(d.x, d.z);
  const float pitch = trig::asin(std::fmax(-1.0f, std::fmin(1.0f, d.y / l)));
  const float r = float(-double(c->roll) * 3.141592653589793 / 180.0);
  // fov is in degrees. Example: fov 90 gives tan(π/4) = 1, so perspX is half of sizeX and perspY
  // is half of sizeY over aspect.
  const float t = trig::tan(0.5f * c->fov * kPi * kFovPerDegree);
  c->perspX = 0.5f * c->sizeX / t;
  c->perspY = 0.5f * c->sizeY / (c->aspect * t);
  const float cy = trig::cos(-yaw), sy = trig::sin(-yaw);
  const float cp = trig::cos(pitch), sp = trig::sin(pitch);
  const float cr = trig::cos(r), sr = trig::sin(r);
  VudeMatrix& m = c->matrix;
  const float rows[3][3] = {
      {cy * cr + sy * sp * sr, cp * sr, sy * cr - cy * sp * sr},
      {sy * sp * cr - cy * sr, cp * cr, -cy * sp * cr - sy * sr},
      {-sy * cp, sp, cy * cp},
  };
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] = rows[i][j];
    // The translation is −R·position, so the camera position maps to the origin of camera space.
    m.m[i][3] =
        -(rows[i][0] * c->position.x + rows[i][1] * c->position.y + rows[i][2] * c->position.z);
  }
}

// The object record of a world id, or null.
VudeObject* objectById(const VudeScene* scene, int32_t id) {
  // Linear scan of the world list; the first object with the id wins.
  for (VudeWorldNode* node = scene->worldFirst; node; node = node->next)
    if (node->type == VUDE_OBJECT && static_cast<VudeObject*>(node->data)->id == id)
      return static_cast<VudeObject*>(node->data);
  return nullptr;
}

// Positions by M; normals by N (no translation).
void transformPlain(VudeObject* o, const VudeMatrix& m, const VudeMatrix& n, bool normals) {
  // The 3x4 product is unrolled, with the matrix entries held in locals. The result goes to pvert,
  // and vert is left as read. Normals go only through the 3x3 part of n.
  const float m00 = m.m[0][0], m01 = m.m[0][1], m02 = m.m[0][2], m03 = m.m[0][3];
  const float m10 = m.m[1][0], m11 = m.m[1][1], m12 = m.m[1][2], m13 = m.m[1][3];
  const float m20 = m.m[2][0], m21 = m.m[2][1], m22 = m.m[2][2], m23 = m.m[2][3];
  VudeVertex* v = o->vertices;
  const int32_t count = o->vertexCount;
  for (int32_t i = 0; i < count; ++i) {
    const float x = v[i].vert.x, y = v[i].vert.y, z = v[i].vert.z;
    v[i].pvert.x = m00 * x + m01 * y + m02 * z + m03;
    v[i].pvert.y = m10 * x + m11 * y + m12 * z + m13;
    v[i].pvert.z = m20 * x + m21 * y + m22 * z + m23;
  }
  if (!normals) return;
  for (int32_t i = 0; i < count; ++i) v[i].pnorm = rotate(n, v[i].norm);
  for (int32_t i = 0; i < o->faceCount; ++i) o->faces[i].pnorm = rotate(n, o->faces[i].norm);
}

VudeVector lerp(VudeVector a, VudeVector b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// When a camera is given, m takes model space into camera space; otherwise into world space. n is
// the object matrix with each row of its 3x3 part scaled to unit length (zero rows are kept), and
// it is used to turn normals. The bounding box uses the object matrix alone, so it ends up in
// world space whichever camera is set.
void transformObject(const VudeScene* scene, VudeObject* o, const VudeCamera* camera,
                     uint32_t flags) {
  const VudeMatrix m = camera ? multiply(camera->matrix, o->matrix) : o->matrix;
  VudeMatrix n = o->matrix;
  for (auto& row : n.m) {
    const float l = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    if (l != 0.0f) {
      row[0] /= l;
      row[1] /= l;
      row[2] /= l;
    }
  }
  const bool normals = flags & VUDE_NORMALS;
  const VudeObject* from = nullptr;
  const VudeObject* to = nullptr;
  // Morphing needs both the object's flag from its morph track and VUDE_MORPH in the caller's
  // flags.
  if ((o->flags & VUDE_OBJ_MORPH) && (flags & VUDE_MORPH)) {
    from = objectById(scene, o->morph.from);
    to = objectById(scene, o->morph.to);
    // Targets that are not objects, or have fewer vertices, cannot be blended: no morphing.
    if (!from || !to || from->vertexCount < o->vertexCount || to->vertexCount < o->vertexCount)
      from = to = nullptr;
  }
  if (!from) {
    o->pbboxMin = transform(o->matrix, o->bboxMin);
    o->pbboxMax = transform(o->matrix, o->bboxMax);
    transformPlain(o, m, n, normals);
    return;
  }
  const float alpha = o->morph.alpha;
  o->pbboxMin = transform(o->matrix, lerp(from->bboxMin, to->bboxMin, alpha));
  o->pbboxMax = transform(o->matrix, lerp(from->bboxMax, to->bboxMax, alpha));
  for (int32_t i = 0; i < o->vertexCount; ++i)
    o->vertices[i].pvert = transform(m, lerp(from->vertices[i].vert, to->vertices[i].vert, alpha));
  if (!normals) return;
  const bool facesFit = from->faceCount >= o->faceCount && to->faceCount >= o->faceCount;
  // There are three normal modes. With VUDE_MORPH_NORMALS, and both targets having enough faces,
  // the targets' stored normals are blended. Otherwise, with VUDE_MORPH_RENORMAL, normals are
  // rebuilt from the morphed positions. Otherwise the object's own normals are turned.
  if ((flags & VUDE_MORPH_NORMALS) && facesFit) {
    for (int32_t i = 0; i < o->vertexCount; ++i)
      o->vertices[i].pnorm = rotate(n, lerp(from->vertices[i].norm, to->vertices[i].norm, alpha));
    for (int32_t i = 0; i < o->faceCount; ++i)
      o->faces[i].pnorm = rotate(n, lerp(from->faces[i].norm, to->faces[i].norm, alpha));
  } else if (flags & VUDE_MORPH_RENORMAL) {
    for (int32_t i = 0; i < o->vertexCount; ++i) o->vertices[i].pnorm = {0, 0, 0};
    // Face normals come from the cross product of two edges of the transformed triangle. Each
    // vertex sums the normals of its faces and is normalised after the loop. pa, pb and pc must
    // point into this object's vertices.
    for (int32_t i = 0; i < o->faceCount; ++i) {
      VudeFace& f = o->faces[i];
      f.pnorm = normalize(cross(sub(f.pa->pvert, f.pb->pvert), sub(f.pb->pvert, f.pc->pvert)));
      f.pa->pnorm = add(f.pa->pnorm, f.pnorm);
      f.pb->pnorm = add(f.pb->pnorm, f.pnorm);
      f.pc->pnorm = add(f.pc->pnorm, f.pnorm);
    }
    for (int32_t i = 0; i < o->vertexCount; ++i)
      o->vertices[i].pnorm = normalize(o->vertices[i].pnorm);
  } else {
    for (int32_t i = 0; i < o->vertexCount; ++i)
      o->vertices[i].pnorm = rotate(n, o->vertices[i].norm);
    for (int32_t i = 0; i < o->faceCount; ++i) o->faces[i].pnorm = rotate(n, o->faces[i].norm);
  }
}

}  // namespace
}  // namespace vude

// First, every node is evaluated at the current frame. Then the hierarchy is applied when
// VUDE_HIERARCHY is set. Camera matrices are built after that, so parented cameras use their final
// positions. Finally, with VUDE_TRANSFORM set, every world object is transformed through
// state().camera. Both lists must be loaded, otherwise the result is VUDE_ERR_NOT_LOADED.
int VudeAnimate() {
  VudeScene* scene = state().scene;
  if (!scene || !scene->worldFirst || !scene->keyFirst) return VUDE_ERR_NOT_LOADED;
  const uint32_t flags = state().flags;
  const float f = scene->currentFrame;
  for (VudeKeyNode* node = scene->keyFirst; node; node = node->next) animateNode(node, f);
  if (flags & VUDE_HIERARCHY) applyHierarchy(scene);
  for (VudeKeyNode* node = scene->keyFirst; node; node = node->next)
    if (node->type == VUDE_KEY_CAMERA) cameraMatrix(static_cast<VudeCamera*>(node->object));
  if (flags & VUDE_TRANSFORM) {
    for (VudeWorldNode* node = scene->worldFirst; node; node = node->next)
      if (node->type == VUDE_OBJECT)
        transformObject(scene, static_cast<VudeObject*>(node->data), state().camera, flags);
  }
  return VUDE_OK;
}
