// What the core asks of the scene: the data files, data classes, schemes,
// scene objects and operators, the slicer, the annotations, colour bars,
// scales and tools (the drawing layer's own services, such as colour blocks,
// primitives and fonts, are called directly). Those subsystems build on the core, so the core reaches
// them through this interface; the program installs the real scene at
// start-up and tests install doubles.
//
// The default scene holds nothing: it draws nothing, knows no files, objects
// or tools, and refuses every load with the data-file error, so that riri3Z
// hears that nothing was loaded.
#ifndef VUVUDOD_CORE_SCENE_H
#define VUVUDOD_CORE_SCENE_H

#include "vuvudod/draw/qgl.h"

#include <cstdint>
#include <string>

class VuvuScene_c {
public:
  virtual ~VuvuScene_c();

  // Data files (each registers in the open-file list; throws the program's
  // errors when it cannot be opened).
  virtual void LoadMapFile(int32_t fileId, const std::string& path);
  virtual void LoadDeDORFile(int32_t fileId, const std::string& path, int32_t specialMode);
  virtual void LoadRAFParticleFile(int32_t fileId, const std::string& path);
  virtual void LoadRAFGridFile(int32_t fileId, const std::string& path);
  // Deletes the first open file with that external id; false when none has.
  virtual bool UnloadFile(int32_t fileId);
  // Deletes every open file, from the last opened to the first.
  virtual void UnloadAllFiles();
  virtual int32_t OpenFileCount();
  // DataFile::Sync of every open file, in list order.
  virtual void SyncDataFiles();

  // The configured coordinate system. Make throws the coordinate systems'
  // own errors; kind 1 cartesian, 0 and 2 spherical (radians, x longitude).
  virtual void MakeCartesianSystem(float xmax, float xmin, float ymax, float ymin, float zmax, float zmin);
  virtual void MakeSphericalSystem(double north, double south, double west, double east, float top,
                                   float bottom);
  virtual void DeleteConfiguredSystem();
  virtual bool HasConfiguredSystem();

  // Current selections.
  virtual void SetCurrentDataClass(int32_t classId);
  virtual void SetCurrentScalarName(const std::string& name);
  virtual void SetCurrentSchemeId(int32_t schemeId);
  virtual void SetCurrentVectorName(const std::string& name);
  virtual void SlicerUseCurrentScheme();

  // Scene objects and operators.
  virtual void CreateObject(const uint8_t* record316);
  virtual void SelectObjectScheme(int32_t objectId);
  virtual void GetOperatorOptions(int32_t type, int32_t id, int32_t op, int32_t request);
  virtual void SetOperatorOptions(const uint8_t* payload64);
  virtual int32_t IsObjectNameFree(const std::string& name);
  // kind 0 the current scalar, 1 the current vector
  virtual void SetOperatorVariable(int32_t objectId, int32_t opType, int kind);
  virtual void SelectionClear();
  virtual void SelectionAdd(int32_t type, int32_t id);
  virtual void SetOperatorState(int32_t objectId, int32_t opType, int32_t on);
  virtual void DeleteObject(int32_t objectId);
  virtual void SetObjectsFlag(int32_t flag);

  // Annotations (their alert errors pass through).
  virtual void AnnoDelete(int32_t id);
  // Sets the item with that id; false when there is none.
  virtual bool AnnoSet(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text);
  virtual int32_t AnnoAdd(int32_t x, int32_t y, int32_t size, const std::string& text);
  virtual void AnnoClear();
  virtual void AnnoDrawAll();

  // Scales and tools.
  virtual void SendScaleList(const uint8_t* name64);
  virtual void DefineScaleList(const uint8_t* payload464);
  virtual void EnsureScaleColorBlock();
  virtual void CreateTool(const uint8_t* payload390);
  virtual void DeleteTool(int32_t toolId);
  virtual void SelectTool(int32_t toolId);
  virtual void ToolEvent(const OGLWindowEvent_c& event);

  // The render pass.
  virtual void DrawGridOutlines(); // every data grid's box at the current time
  virtual void UpdateObjects();    // interactive mode
  virtual void PlotObjects();      // every scene object, in list order
  virtual int32_t ColorBarCount();
  virtual void DrawColorBar(int32_t index);
  virtual bool SlicerHasPlane();
  virtual void SlicerDrawPlane();
};

// The installed scene (the default one until SetScene).
VuvuScene_c& Scene();
// Installs a scene (null: the default one again); the caller keeps it.
void SetScene(VuvuScene_c* scene);

#endif
