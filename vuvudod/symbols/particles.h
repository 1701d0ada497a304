// Particles: the scene object (type 2) of one particle scheme and its one
// operator, which draws every particle of the current frame as a point, in
// two alternating colours by height bands or in one colour per substance,
// leaving out heights above the top or below the bottom clip.
#ifndef VUVUDOD_SYMBOLS_PARTICLES_H
#define VUVUDOD_SYMBOLS_PARTICLES_H

#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/operator.h"

#include <cstdint>

// The first 16 bytes of the option record and of the reply.
struct ParticleOptions {
  int32_t colorMode = 0; // 0 height bands, 2 substances; others draw nothing
  float increment = 100.0f;
  float topClip;
  float bottomClip;
};
constexpr int kParticleOptionBytes = 16;
// Points a QGLPoints call takes at most.
constexpr int kParticleBatch = 16000;

// The palette index of a substance code: steps of the scale colour block
// for 0..9, the foreground colour otherwise.
int ParticleTypeColor(int code);

// Whether display height z lies in an odd band of thickness dz from z0:
// floor((z - z0) / dz), by truncation and a step down for negative
// fractions within the integer range; beyond it (or for a height that is no
// number) the parity comes from the double, never from a conversion that
// overflows. Every height is in band 0 when dz is 0 or not finite.
bool ParticleBandBeyondInt(float t);
inline bool ParticleBandIsOdd(float z, float z0, float dz) {
  if (dz == 0.0f || !(dz - dz == 0.0f)) return false;
  const float t = (z - z0) / dz;
  if (!(t > -2147483648.0f && t < 2147483648.0f)) return ParticleBandBeyondInt(t);
  int64_t band = static_cast<int64_t>(t);
  band -= static_cast<float>(band) > t ? 1 : 0;
  return (band & 1) != 0;
}

// The drawing buffer of the bands: a work array of the memory manager that
// the operator keeps from frame to frame (so that an animation does not
// fault a fresh buffer in every frame), which grows to the largest plume
// met. It lives in a data space of its own, so a purge takes it like any
// cached content (the next plot makes it anew), and it goes with the
// operator.
using ParticleWork = MemKeptBlocks<1>;
struct ParticleWorkSpace : DataSpaceObject {
  ParticleWork arrays;
};

class SigHold_c;
// Mode 0 of one frame: the particles within [zBottom, zTop] (display z) in
// palette index 12 (even bands) and 13 (odd bands), in calls of at most
// 16000 points; bands of thickness dz from z0. The buffer is work's, or one
// of the call's own without it; a buffer the manager refuses throws
// Memory_Alloc.
void DrawParticleBands(const float* points, int32_t count, float zTop, float zBottom, float z0, float dz,
                       SigHold_c* hold, ParticleWork* work = nullptr);

class Particle : public DataObject {
public:
  // Makes its operator, announces, selects the scheme, sends its scheme ids.
  Particle(const char* name, int32_t classId, int32_t schemeId);
  ~Particle() override;
  void Announce() override;
};

class PlotParticles : public PlotOperator {
public:
  static constexpr int32_t kTypeCode = 8;
  // Clips from the run's configured clip heights.
  explicit PlotParticles(Particle* owner);

  void Plot(int32_t schemeId, const twString& variable) override;
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;
  const ParticleOptions& Options() const { return options_; }
  // The data space of the drawing buffer (0 before the first banded plot).
  int32_t WorkSpaceId() const { return work_.Id(); }

private:
  ParticleOptions options_;
  DataSpaceWork<ParticleWorkSpace> work_;
};

// The scene's particles maker: the object joins its class, which owns it.
void MakeParticle(const char* name, int32_t classId, int32_t schemeId);
// Puts it into the scene's makers.
void InstallParticles();

#endif
