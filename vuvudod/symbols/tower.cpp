#include "vuvudod/symbols/tower.h"

#include "link/msgcatalog.h"
#include "medata/medatafile.h"
#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/datavariable.h"
#include "vuvudod/scene/dedorfile.h"
#include "vuvudod/scene/operator.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/ptlabels.h"

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kOptionWords = 13;
using Words = std::vector<uint32_t>;

uint32_t F(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}
uint32_t I(int32_t v) { return static_cast<uint32_t>(v); }

// The arrows' record (ArrowStyle_c): components on, multipliers, offsets,
// length factor, colour by magnitude, symbol mode, show missing.
Words Arrows(int32_t symbolMode, int32_t byMagnitude, float length) {
  return {I(1), I(1), I(0),      F(1),           F(1),          F(1), F(0),
          F(0), F(0), F(length), I(byMagnitude), I(symbolMode), I(0)};
}

Words Labels(float dx, float dy) {
  LabelOptions o;
  o.offset[0] = dx;
  o.offset[1] = dy;
  uint8_t bytes[kOptionWords * 4] = {};
  WriteLabelOptions(o, bytes);
  Words w(kOptionWords);
  std::memcpy(w.data(), bytes, sizeof bytes);
  return w;
}

Words Shapes() {
  Words w(kOptionWords, 0);
  w[0] = I(1);
  w[1] = F(0.5f);
  w[2] = F(FLT_MAX);
  w[3] = F(-FLT_MAX);
  return w;
}

// One row of a preset: the operator, its variable and its option words.
struct Preset {
  int32_t type;
  const char* variable;
  bool vector;
  Words words;
  bool tower; // the arrows' or labels' tower settings
};

// Highlighted stations and named stations: at these heights.
constexpr float kHighlightHeight = 60.0f;
constexpr float kNameHeight = 10.0f;

void Apply(DataDiscrete& scheme, const std::vector<Preset>& rows) {
  try {
    // Every lookup first: a missing variable changes nothing.
    std::vector<int32_t> variableIds;
    for (const Preset& row : rows)
      variableIds.push_back(row.vector ? scheme.GetVectorByName(row.variable)->GetId()
                                       : scheme.GetScalarByName(row.variable)->GetId());
    const std::string name = TextOf(scheme.GetName());
    SetOfPoints* points = nullptr;
    for (DataObject* object : DataObjectList())
      if (object->GetType() == Object::kSetOfPoints &&
          object->GetDataClassId() == scheme.GetDataClass()->GetId() && TextOf(object->GetName()) == name) {
        points = dynamic_cast<SetOfPoints*>(object);
        break;
      }
    if (!points) return;
    points->SetScheme(scheme.GetId());
    for (size_t i = 0; i < rows.size(); ++i) {
      const Preset& row = rows[i];
      auto& op = dynamic_cast<PlotOperator&>(points->FindOperator(row.type));
      op.SetVariableName(row.variable);
      op.TurnOn();
      op.SetOptions(row.words.data());
      if (row.tower) {
        if (auto* labels = dynamic_cast<PlotLabels*>(&op)) {
          labels->SetTowerTop(kHighlightHeight);
          labels->SetNameHeight(kNameHeight);
          labels->SetTowerNames(1);
        }
        if (auto* arrows = dynamic_cast<TowerArrowSettings*>(&op)) {
          arrows->SetHighlightHeight(kHighlightHeight);
          arrows->SetNameHeight(kNameHeight);
          arrows->SetTowerFlag(1);
        }
      }
      SndBackMsg(BACK_OPERATOR_STATE, static_cast<int32_t>(Object::kSetOfPoints), points->GetId(), row.type,
                 1, scheme.GetId(), variableIds[i]);
    }
  } catch (twError& error) {
    error.Report();
  }
}

} // namespace

void CreateTelTowerDisplays(DataDiscrete& scheme) {
  Apply(scheme, {{0, "Wind", true, Arrows(2, 0, 0.5f), true},
                 {4, "BarometricAvg", false, Labels(-1.5f, 1.25f), true},
                 {5, "Temperature", false, Labels(-1.5f, -1.25f), true},
                 {6, "RainFall", false, Labels(1.5f, -1.25f), true},
                 {7, "DeltaTheta_60-10", false, Labels(1.5f, 1.25f), true}});
}

void CreateMetTowerDisplays(DataDiscrete& scheme) {
  Apply(scheme, {{0, "Wind", true, Arrows(2, 1, 0.6f), false}, {13, "Temperature", false, Shapes(), false}});
}

void CreateSodarDisplays(DataDiscrete& scheme) {
  Apply(scheme, {{0, "Wind", true, Arrows(1, 1, 0.8f), false}});
}

void InstallTowerDisplays() {
  InstallModelDisplay(DiscreteDisplay_c{"TelTowers", &CreateTelTowerDisplays});
  InstallModelDisplay(DiscreteDisplay_c{"MetTower", &CreateMetTowerDisplays});
  InstallModelDisplay(DiscreteDisplay_c{"Sodars", &CreateSodarDisplays});
}

bool TowerMode() { return Vuvu.specialMode == 1; }

float* GetTowerHeights(DataScheme& scheme, DataObject& object, int32_t position) {
  if (!TowerMode()) return nullptr;
  try {
    return object.GetScalar(position, scheme.FindScalar("Height"));
  } catch (twError& error) {
    error.Report();
    return nullptr;
  }
}

void ReleaseTowerHeights(DataScheme& scheme, DataObject& object, int32_t position) {
  if (!TowerMode()) return;
  try {
    object.ReleaseScalar(position, scheme.FindScalar("Height"));
  } catch (twError& error) {
    error.Report();
  }
}

float TowerLabelSize() {
  static const struct {
    float z, base;
  } table[] = {{-500, 0.25f}, {-375, 0.22f}, {-250, 0.20f}, {-125, 0.18f}, {0, 0.16f},   {125, 0.14f},
               {250, 0.13f},  {375, 0.12f},  {500, 0.11f},  {625, 0.10f},  {750, 0.09f}, {875, 0.07f},
               {900, 0.035f}, {940, 0.02f},  {960, 0.01f},  {980, 0.005f}};
  const float z = ViewValues.tz;
  for (const auto& row : table)
    if (z <= row.z) return row.base * 4.0f;
  return 0.0025f * 4.0f;
}

float TowerNameOffset(float labelSize) {
  constexpr float kOffset = 6.875f;
  return labelSize < 0.36f ? kOffset * labelSize / 0.36f : kOffset;
}

bool ReadTowerName(DataScheme& scheme, int32_t i, std::string* name) {
  // Names are texts of the model data set of a discrete scheme.
  constexpr int kMaxNameLength = 4096;
  auto* discrete = dynamic_cast<DataDiscrete*>(&scheme);
  if (scheme.GetKind() != 0 || !discrete || i < 0) return false;
  // Names are read at the frame shown, for its stations only: stations may
  // come and go between frames, and the library waits on a read past its
  // data, as for a model still writing.
  const int32_t frame = scheme.GetCurrentFrame();
  if (frame < 0 || i >= discrete->GetNumPoints(-1, frame)) return false;
  auto* file = dynamic_cast<DeDORFile*>(scheme.GetDataFile());
  MEDataSet* dataSet = file ? file->GetDataSet() : nullptr;
  if (!dataSet) return false;
  // A name that cannot be read is no name, and no error of the scheme: the
  // entries a failed read leaves in the library's lists go with it, so that
  // the scheme's next read does not report them as its own.
  const int dataSetEntries = dataSet->Is_Err();
  const std::string schemeName = TextOf(scheme.GetName());
  const int number = dataSet->GetSchemeID(schemeName.c_str());
  MESchemeInfo_c* info = number >= 0 ? dataSet->GetSchemeInfo(number) : nullptr;
  auto* library = info ? dynamic_cast<MEDiscrete*>(info->scheme) : nullptr;
  while (dataSet->Is_Err() > dataSetEntries) dataSet->KillErr();
  if (!library) return false;
  const int entries = library->Is_Err();
  auto none = [&] {
    while (library->Is_Err() > entries) library->KillErr();
    return false;
  };
  const int variable = library->GetVarID("TowerName");
  int perPoint = 0, type = 0;
  if (variable < 0 ||
      library->VarInq(variable, nullptr, nullptr, nullptr, nullptr, &perPoint, &type, nullptr) < 0)
    return none();
  // One text of single-byte characters per point, read into room for it.
  if (perPoint <= 0 || perPoint > kMaxNameLength || GetVarTypeSize(type) != 1) return none();
  std::vector<char> buffer(static_cast<std::size_t>(perPoint) + 1, '\0');
  if (library->ReadFrame(frame, 0) < 0 || library->GetVar("TowerName", i, i, 0, -9, buffer.data()) == -1)
    return none();
  buffer.back() = '\0';
  *name = buffer.data();
  return true;
}

void DrawTowerName(DataScheme& scheme, int32_t i, const float p[3], bool pick) {
  std::string name;
  if (!ReadTowerName(scheme, i, &name)) return;
  const float size = TowerLabelSize();
  STResetTransform();
  STSetSize(size * 0.25f);
  STSetColor(kLabelColor);
  STSetCentered(1);
  STSetPosition(p[0], p[1] - TowerNameOffset(size), p[2]);
  if (pick)
    STDrawStringBox(name.c_str());
  else
    STPrintf("%s", name.c_str());
}
