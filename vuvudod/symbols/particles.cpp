/*
 * Draws a particle scheme's current frame as points, clipped between a top and a bottom height.
 * Depending on the operator's colour mode, points are coloured in two alternating colours by
 * height band, or one at a time by substance code through the scale colour block. Particle is the
 * scene object; its PlotParticles operator stores the mode, band increment and clips, and moves
 * them in and out of the particle option record. DrawParticleBands sorts the points into one
 * reusable work buffer and draws each colour in batches.
 */
#include "vuvudod/symbols/particles.h"

#include "link/optionrecords.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/scale.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Substance code -> step of the scale colour block.
constexpr int kSubstanceStep[10] = {0, 2, 3, 5, 7, 9, 10, 11, 12, 13};
// Palette indices for points in even and in odd height bands.
constexpr int kEvenColor = 12, kOddColor = 13;
// The tag of the drawing buffer's data space.
constexpr int32_t kParticleWorkTag = 8;

// Points first .. last - 1 of a buffer, in calls of at most 16000.
void DrawRange(const float (*points)[3], int32_t first, int32_t last) {
  // Each call draws a full batch except the last, which draws whatever remains; an empty range
  // makes no call.
  for (int32_t from = first; from < last; from += kParticleBatch)
    QGLPoints(points + from, last - from < kParticleBatch ? last - from : kParticleBatch);
}

} // namespace

int ParticleTypeColor(int code) {
  // Codes outside 0..9 fall back to the first entry of the colour index table.
  if (code < 0 || code > 9) return ColorIndexTable()[0];
  return ScaleColorSteps()[kSubstanceStep[code]];
}

bool ParticleBandBeyondInt(float t) {
  // For t = 3.7 the band is 3 and the result is true; for t = -0.5 the band is -1, fmod gives -1,
  // and the result is true; an infinite or NaN t gives false.
  const double band = std::floor(static_cast<double>(t));
  if (!std::isfinite(band)) return false;
  return std::fmod(band, 2.0) != 0.0;
}

void DrawParticleBands(const float* p, int32_t n, float zTop, float zBottom, float z0, float dz,
                       SigHold_c* hold, ParticleWork* work) {
  // One buffer: even bands fill it from the front, odd bands from the back
  // (the order within one colour does not change the picture).
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  ParticleWork own;
  // With no work passed, a local holder supplies the buffer for this call only.
  ParticleWork& kept = work ? *work : own;
  float* buffer = static_cast<float*>(kept.Take(0, 3 * count * sizeof(float), "particles", __LINE__));
  size_t even = 0, odd = 3 * count;
  // A zero or non-finite increment puts every point into the even colour.
  const bool banded = dz != 0.0f && std::isfinite(dz);
  for (size_t i = 0; i < count; ++i) {
    const float* q = p + 3 * i;
    const float z = q[2];
    // Clipped points are stored at neither end, which leaves an undrawn gap between the two filled
    // regions.
    if (z > zTop || z < zBottom) continue;
    const bool isOdd = banded && ParticleBandIsOdd(z, z0, dz);
    // The chosen end advances.
    const size_t at = isOdd ? odd - 3 : even;
    buffer[at] = q[0];
    buffer[at + 1] = q[1];
    buffer[at + 2] = z;
    // Trace with count 4 (odd starts at 12): a point in an odd band is written at 9..11 and odd
    // becomes 9, and two even points leave even at 6, so points 0..1 are drawn even and 3..3 odd,
    // while slot 2 stays unused.
    odd -= isOdd ? 3 : 0;
    even += isOdd ? 0 : 3;
  }
  if (hold) hold->Poll();
  const auto* points = reinterpret_cast<const float(*)[3]>(buffer);
  QGLSetColor(kEvenColor);
  DrawRange(points, 0, static_cast<int32_t>(even / 3));
  if (hold) hold->Poll();
  QGLSetColor(kOddColor);
  // Odd points run from the last odd slot to the end of the buffer.
  DrawRange(points, static_cast<int32_t>(odd / 3), static_cast<int32_t>(count));
}

// --- Particle ------------------------------------------------------------------

Particle::Particle(const char* name, int32_t classId, int32_t schemeId)
    : DataObject(name, classId, kParticle, schemeId) {
  // The operator is created before the announcement, as in the other scene objects.
  new PlotParticles(this);
  Particle::Announce();
  SetScheme(schemeId);
  SendSchemeIds();
}

Particle::~Particle() { DeleteOperators(); }

void Particle::Announce() {
  SndBackMsg(BACK_OBJECT_ADDED, TextOf(GetName()), static_cast<int32_t>(kParticle), GetId(), GetSchemeId(),
             0);
}

void MakeParticle(const char* name, int32_t classId, int32_t schemeId) {
  new Particle(name, classId, schemeId);
}

void InstallParticles() { SceneMakers().particles = &MakeParticle; }

// --- PlotParticles -------------------------------------------------------------

PlotParticles::PlotParticles(Particle* owner)
    : PlotOperator("Plot Particles", owner), work_(kParticleWorkTag) {
  SetType(kTypeCode);
  // New operators start with the global clip heights until options arrive.
  options_.topClip = Vuvu.topClip;
  options_.bottomClip = Vuvu.bottomClip;
}

void PlotParticles::SetOptions(const uint32_t* words) {
  using namespace partopt;
  OptionRecord_c record(kParticleOptionTable);
  // The word count follows from the particle record size, so it must match the layout of
  // kParticleOptionTable.
  record.DecodeWords(words, kParticleOptionBytes / 4);
  options_.colorMode = record.I(Mode);
  options_.increment = record.F(HeightInc);
  options_.topClip = record.F(TopClip);
  options_.bottomClip = record.F(BottomClip);
}

void PlotParticles::GetOptions(uint8_t* record) {
  using namespace partopt;
  OptionRecord_c reply(kParticleOptionTable);
  reply.Set(Mode, options_.colorMode);
  reply.SetF(HeightInc, options_.increment);
  reply.SetF(TopClip, options_.topClip);
  reply.SetF(BottomClip, options_.bottomClip);
  reply.Encode(record);
}

void PlotParticles::Plot(int32_t schemeId, const twString&) {
  DataParticle& scheme = FindDataParticle(schemeId);
  const int32_t frame = scheme.GetCurrentFrame();
  ScopedHold<ParticleLocations> locations(scheme, frame);
  const int32_t n = locations.Of().count;
  // A frame without particles has no point to convert the clips at: it
  // draws nothing. Particles that cannot be read are an error.
  if (n <= 0) return;
  if (!locations.Get()) throw ObjectError_c(__FILE__, __LINE__, 80, "");
  SigHold_c hold;
  const float* p = locations.Get();
  const CoordinateSystem* cs = scheme.GetCoordinateSystem();
  auto displayZ = [&](float height) {
    // Without a coordinate system, heights are compared with point z unchanged.
    if (!cs) return height;
    float x, y, z;
    // Heights are converted at the first particle's x,y, and only the resulting z is kept.
    cs->ToNormalizedF(p[0], p[1], height, x, y, z);
    return z;
  };
  const float zTop = displayZ(options_.topClip);
  const float zBottom = displayZ(options_.bottomClip);
  if (options_.colorMode == 0) {
    hold.Poll();
    const float z0 = displayZ(0.0f);
    DataSpaceWork<ParticleWorkSpace>::Use work(work_);
    // The band width is the display-z distance of one increment above height 0, taken relative to
    // z0, so the bands begin at height 0.
    DrawParticleBands(p, n, zTop, zBottom, z0, displayZ(options_.increment) - z0, &hold, &work->arrays);
  } else if (options_.colorMode == 2) {
    ScopedHold<ParticleSubstances> codes(scheme, frame);
    // A frame without substance codes draws nothing in this mode; modes other than 0 and 2 draw
    // nothing at all.
    if (!codes.Get()) return;
    for (int32_t i = 0; i < n; ++i) {
      const float* q = p + 3 * static_cast<size_t>(i);
      if (q[2] >= zBottom && q[2] <= zTop) {
        QGLSetColor(ParticleTypeColor(codes.Get()[i]));
        QGLPoint(q[0], q[1], q[2]);
      }
      // Polling happens on every 1000th particle, whether or not it was clipped.
      if (i % 1000 == 0) hold.Poll();
    }
  }
}
