// Ready-made displays for the schemes of known meteorological networks
// (tower and sodar stations: wind symbols, labels, shapes switched on with
// fixed settings when such a data set loads), and the helpers of tower mode:
// station heights and the zoom-dependent text size.
#ifndef VUVUDOD_SYMBOLS_TOWER_H
#define VUVUDOD_SYMBOLS_TOWER_H

#include <cstdint>
#include <string>

class DataDiscrete;
class DataObject;
class DataScheme;

// Each reports its own failure (a missing variable changes nothing) and
// returns; a scheme without its set of points gets nothing.
void CreateTelTowerDisplays(DataDiscrete& scheme);
void CreateMetTowerDisplays(DataDiscrete& scheme);
void CreateSodarDisplays(DataDiscrete& scheme);
// Puts them into the scene's model displays, for the schemes "TelTowers",
// "MetTower" and "Sodars".
void InstallTowerDisplays();

// The tower settings of a set of points' arrows. The arrows operator lives
// in a layer above this one and takes them through this interface.
class TowerArrowSettings {
public:
  virtual ~TowerArrowSettings() = default;
  virtual void SetHighlightHeight(float height) = 0;
  virtual void SetNameHeight(float height) = 0;
  virtual void SetTowerFlag(int32_t flag) = 0;
};

// Tower mode: the special mode of MSG_CONFIGURE is 1.
bool TowerMode();
// The station heights ("Height") of the object at a scheme position, only in
// tower mode; null otherwise or on an error (reported).
float* GetTowerHeights(DataScheme& scheme, DataObject& object, int32_t position);
void ReleaseTowerHeights(DataScheme& scheme, DataObject& object, int32_t position);
// The station heights, for ScopedHold (held for one pass; none outside
// tower mode or when they cannot be read).
struct TowerHeights {
  DataScheme& scheme;
  DataObject& object;
  int32_t position;
  float* Get() { return GetTowerHeights(scheme, object, position); }
  void Release() { ReleaseTowerHeights(scheme, object, position); }
};

// The text and symbol size factor for the current zoom.
float TowerLabelSize();

// The name of station i ("TowerName" of a discrete scheme read from a model
// data set); false when the scheme has none or the read fails.
bool ReadTowerName(DataScheme& scheme, int32_t i, std::string* name);
// The station's name centred under its symbol at p (palette index 14); in
// the pick pass the name's filled box, so that it can be hit. Nothing for a
// station without a name.
void DrawTowerName(DataScheme& scheme, int32_t i, const float p[3], bool pick);
// The offset of the name below the point for a label size.
float TowerNameOffset(float labelSize);

#endif
