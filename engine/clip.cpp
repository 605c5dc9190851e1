#include "engine/clip.h"
#include "files/frame.h"

float clipXMin = 0.0f, clipYMin = 0.0f, clipXMax = float(kFrameWidth), clipYMax = float(kFrameHeight);

namespace {

// Each attribute of the new vertex = s x P.attr + t x Q.attr.
inline void blendAttributes(const clipVertex2& p, const clipVertex2& q, float s, float t,
                            clipVertex2& out) {
  out.a = s * p.a + t * q.a;
  out.b = s * p.b + t * q.b;
}
inline void blendAttributes(const clipVertex3& p, const clipVertex3& q, float s, float t,
                            clipVertex3& out) {
  out.a = s * p.a + t * q.a;
  out.b = s * p.b + t * q.b;
  out.c = s * p.c + t * q.c;
}

// Room in the working lists: a convex polygon never exceeds 7 vertices plus the closing one,
// but rounding at the crossings can bend a sliver, so the lists keep spare room and a stage that
// would overflow them gives up on the polygon instead.
constexpr int kListRoom = 16;

enum Edge { EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM };

// The crossing of P-Q with the stage's edge, always computed from P towards Q.
template <typename V, Edge edge>
inline void intersect(const V& p, const V& q, V& out) {
  constexpr bool xEdge = edge == EDGE_LEFT || edge == EDGE_RIGHT;
  const float bound = edge == EDGE_LEFT ? clipXMin : edge == EDGE_RIGHT ? clipXMax
                    : edge == EDGE_TOP  ? clipYMin : clipYMax;
  float t, s;
  if (xEdge) {
    t = (bound - p.x) / (q.x - p.x);
    s = 1.0f - t;
    out.x = bound;
    out.y = p.y * s + t * q.y;
  } else {
    t = (bound - p.y) / (q.y - p.y);
    s = 1.0f - t;
    out.y = bound;
    out.x = p.x * s + t * q.x;
  }
  blendAttributes(p, q, s, t, out);
  // A new vertex lies on its edge; only the other axis can still be outside.
  out.outcode = edge == EDGE_BOTTOM ? 0u : xEdge ? clipOutcodeY(out.y) : clipOutcodeX(out.x);
}

template <typename V, Edge edge>
int clipStage(V** in, int n, V** out, V* storage, int& used) {
  constexpr uint32_t bit = edge == EDGE_LEFT ? CLIP_LEFT : edge == EDGE_RIGHT ? CLIP_RIGHT
                         : edge == EDGE_TOP  ? CLIP_ABOVE : CLIP_BELOW;
  in[n] = in[0];  // close the polygon
  int m = 0;
  for (int i = 0; i < n; ++i) {
    V* p = in[i];
    V* q = in[i + 1];
    const bool pInside = !(p->outcode & bit);
    const bool qInside = !(q->outcode & bit);
    if (pInside) {
      if (m >= kListRoom - 2) return -1;
      out[m++] = p;
    }
    if (pInside != qInside) {
      if (used >= CLIP_STORAGE || m >= kListRoom - 2) return -1;
      V* v = &storage[used++];
      intersect<V, edge>(*p, *q, *v);
      out[m++] = v;
    }
  }
  return m;
}

template <typename V>
int clipPolygon(V* vertices, V** polygon) {
  V* listA[kListRoom];
  V* listB[kListRoom];
  listA[0] = &vertices[0];
  listA[1] = &vertices[1];
  listA[2] = &vertices[2];
  int used = 3;
  int n = 3;
  if (n > 0) n = clipStage<V, EDGE_LEFT>(listA, n, listB, vertices, used);
  if (n > 0) n = clipStage<V, EDGE_RIGHT>(listB, n, listA, vertices, used);
  if (n > 0) n = clipStage<V, EDGE_TOP>(listA, n, listB, vertices, used);
  if (n > 0) n = clipStage<V, EDGE_BOTTOM>(listB, n, listA, vertices, used);
  if (n < 0 || n >= CLIP_MAX_POLYGON) return 0;
  for (int i = 0; i < n; ++i) polygon[i] = listA[i];
  return n;
}

}  // namespace

int clipPolygon2(clipVertex2* vertices, clipVertex2** polygon) { return clipPolygon(vertices, polygon); }
int clipPolygon3(clipVertex3* vertices, clipVertex3** polygon) { return clipPolygon(vertices, polygon); }
