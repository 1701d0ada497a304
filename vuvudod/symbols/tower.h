// Ready-made displays for the schemes of known meteorological networks
// (tower and sodar stations: wind symbols, labels, shapes switched on with
// fixed settings when such a data set loads), and the helpers of tower mode:
// station heights and the zoom-dependent text size.
#ifndef VUVUDOD_SYMBOLS_TOWER_H
#define VUVUDOD_SYMBOLS_TOWER_H

#include <cstdint>

class DataDiscrete;
class DataObject;
class DataScheme;

// Each reports its own failure (a missing variable changes nothing) and
// returns; a scheme without its set of points gets nothing.
void CreateTelTowerDisplays(DataDiscrete& scheme);
void CreateMetTowerDisplays(DataDiscrete& scheme);
void CreateSodarDisplays(DataDiscrete& scheme);

// Tower mode: the special mode of MSG_CONFIGURE is 1.
bool TowerMode();
// The station heights ("Height") of the object at a scheme position, only in
// tower mode; null otherwise or on an error (reported).
float* GetTowerHeights(DataScheme& scheme, DataObject& object, int32_t position);
void ReleaseTowerHeights(DataScheme& scheme, DataObject& object, int32_t position);
// The text and symbol size factor for the current zoom.
float TowerLabelSize();

#endif
