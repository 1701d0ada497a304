// One scheme of a data set: header values, frame tables, variable records
// and lists, open data files and the error list. Abstract: the kinds MEGrid,
// MEDiscrete and MEParticle derive from it.
#ifndef MEDATA_MESCHEME_H
#define MEDATA_MESCHEME_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "medata/meerr.h"
#include "medata/mefiledimensions.h"
#include "medata/mevar.h"

class MEDataSet;
class MEMaskInfo_c;
class MESchemeDefinition_c;
enum MEHeaderText : int;

// The record of one frame: where it lies and when each variable was last
// written in it.
class MEFrameInfo_c {
public:
  int MakeRoom(int n);
  int frame = -1;
  double time = 0.0;
  int32_t internalFrame = -1;
  int fileNumber = -1;
  std::vector<double> updateTimes;
};

// Sentinel for "the last point of that axis in the current frame".
constexpr int MELastIndex = -9;

class MEScheme : public MEErrHolder_c {
public:
  MEScheme();
  MEScheme(const char* schemeName, const char* fileName);
  virtual ~MEScheme();
  MEScheme(const MEScheme&) = delete;
  MEScheme& operator=(const MEScheme&) = delete;

  int ErrorHandler(const char* message, const char* sourceFile, int line, int code = 44);
  int ErrorHandler(const char* message, int origin, int code = 44);

  // Virtual operations.
  virtual int SCRead(int fileId, const char* name, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                     int f4, int l4, void* buffer);
  virtual int SCRead(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                     int f4, int l4, void* buffer);
  virtual int MEReadVar(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                        int f4, int l4, void* buffer);
  virtual int EndFrame() = 0;
  virtual int FrameAlloc() = 0;
  virtual int UpdateData(int framesAvailable, int totalFiles, int kind) = 0;
  // Creates the scheme in a data set (header, base data file; left in define
  // mode) under the names and with the frame-0 point counts the object was
  // made with; the second form also with data-class, source and model texts.
  virtual int Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet) = 0;
  virtual int Create(int dataSetFileId, int schemeNumber, MEDataSet* dataSet, const char* dataClass,
                     const char* source, const char* model) = 0;
  virtual int Open(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory,
                   int openMode, MEDataSet* dataSet) = 0;
  virtual int NumFrames() { return totalFrames_; }

  // Opening (construction, DeDOR header or floating file).
  int InitializeObject();
  int InvalidateScheme();
  int OpenScheme(const char* schemeName, int dataSetFileId, int schemeNumber, const char* directory,
                 MEDataSet* dataSet);
  int OpenDeDORScheme();
  int OpenFloatingScheme();
  int InitDimensionList();
  // The max-min file beside the data files: 1 open, 0 none (the scheme opens
  // without it), -1 refused (an entry, and the header id made invalid).
  int OpenMaxMinFile();
  int ReadInVarDataV1();
  int ReadInVarDataV2();
  int AddVar(const char* name);
  int GetVarID(const char* name, int classMask = -1);
  MEVar_c* GetVarRec(int index);
  MEVar_c* GetVarRec(const char* name, int classMask);
  int Is_Valid() const;
  // An open or a creation that did not complete: the files it opened are
  // closed (without the writer's ending) and the object is made invalid, so
  // that nobody takes it for a scheme.
  void AbandonOpen() noexcept;
  // Copies the data set's newest entry since `dataSetFrom`, which a call on
  // the scheme's behalf left there, into the scheme's own list: the scheme's
  // callers tell a refusal from a miss by their own list. -1.
  int CarryDataSetEntry(int dataSetFrom);
  // A change refused because another program holds the data set's lock: the
  // lock's reason, left in the data set's list since `dataSetFrom`, becomes
  // the scheme's ("Unable to Lock File" when the lock said nothing). -1.
  int LockRefused(int dataSetFrom);
  int CleanupSchemeforClose();
  int FindVectorComponents(MEVar_c* vector);

  // Data files and table of contents.
  int OpenFile(int fileNumber);
  // A reader whose files a writer renamed since takes the name its header
  // gives them now: true when it took another name.
  bool FollowRenamedFiles();
  int ReOpenFile(int fileNumber);
  int LocateFile(const std::string& name, int pathIndex, int* foundPath, std::string& fullPath);
  int CleanupFiles(int keep = 0);
  // Closes the data files from number `first` on (the base data file
  // stays), which the tables no longer count: a new file made under one of
  // their numbers takes its place, which an id still open would write over
  // or read from.
  void CloseFilesFrom(int first) noexcept;
  int EndReadSession();
  int FormatDataFileName(std::string& out, int fileNumber) const;
  int MEGetVarToc(const char* name, int* type, int* ndims, int* valuesPerPoint, int* timeVar, int* pointVar,
                  int* maxMinFlag, std::string* units, std::string* comment, std::string* longName,
                  int* ncVarId);
  int MEGetVarToc2(const char* name, int* type, int* ndims, int* valuesPerPoint, int* timeVar, int* pointVar,
                   int* maxMinFlag, std::string* units, std::string* comment, std::string* longName,
                   int* ncVarId);
  std::unique_ptr<MEVar_c> ReadInVarTOC(const char* name);
  int MEReadVar(int fileId, const char* name, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                int f4, int l4, void* buffer);
  int MEReadVar(int fileId, MEVar_c* var, int frame, int fx, int lx, int fy, int ly, int fz, int lz, int f4,
                int l4, void* buffer);
  int CheckBounds(int frame, const MEVar_c* var, const long* start, const long* count);

  // Frames.
  int ReadFrame(int frame, int mode = 2);
  MEFrameInfo_c* GetFrameRec(int frame);
  int ReadInFrameInfo();
  int ReadInFileInfo();
  int ReadInNumPointsInfo();
  int UpdateFrameDimensions();
  int ReadInVarUpdateTimes(int frame);
  int ReadInVarUpdateTimes(MEFrameInfo_c* record);
  double GetVarUpdateTime(int varIndex, int frame);
  double GetVarUpdateTime(const MEVar_c* var, const MEFrameInfo_c* record);
  int IsVarRecordOld(const MEVar_c* var, const MEFrameInfo_c* record, double time);
  int Update(int kind);
  int SyncUpdate();
  int CheckRecLock();
  int DecrementRecLock();
  int PointUpdate(int frame, int nx, int ny, int nz);
  int GetNumPoints(int frame, int* nx, int* ny, int* nz);
  int GetNumPoints(int* nx, int* ny, int* nz);
  int GetNumPoints(int frame);
  int GetDimLength(int dimension, int frame);
  const double* GetTimeChart();
  double GetTime(int frame, double* time = nullptr);
  int GetTimeBase(std::string* unit, int* year, int* month, int* day, int* hour, int* minute, double* second,
                  int* zoneHours, int* zoneMinutes);
  int GetFrameID(double time, int* frame);
  int GetFrameID(int year, int month, int day, int hour, int minute, double second, int zoneHours,
                 int zoneMinutes, int* frame);
  int GetPathIDs(int16_t* pathIds);

  // Accessors.
  const char* GetDataClass();
  const char* GetSource();
  const char* GetModel();
  const char* GetDescription();
  int GetLocConfig() const { return locationFlags_ & 1; }
  int GetLocConfig(int* numDims, int* varies) const;
  int GetWriteFlag() const { return openMode_; }
  double GetBase(int selector, const char* name);
  double GetXBase(int selector = 0) { return GetBase(selector, "XBase"); }
  double GetYBase(int selector = 0) { return GetBase(selector, "YBase"); }
  double GetZBase(int selector = 0) { return GetBase(selector, "ZBase"); }
  int GetXYZBase(double* x, double* y, double* z);
  const char* GetName() const { return schemeName_.c_str(); }
  const char* GetType() const { return typeText_.c_str(); }
  int16_t GetModelRunning() const { return modelRunning_; }
  int GetCoordSystemCode() const { return coordSystem_; }
  int GetNumScalars() const { return static_cast<int>(scalarList_.size()); }
  int GetNumVectors() const { return static_cast<int>(vectorList_.size()); }
  static const char* GetCoordSystemString(int code);
  int GetCoordSystem(std::string* text);
  int GetCoordUnits(std::string& text);
  int GetCoordUnits(int globalForm, std::string* x, std::string* y, std::string* z);
  int GetXYZLocations(int fx, int lx, int fy, int ly, int fz, int lz, float* xyz);
  int GetXYZLocations(int fx, int lx, int fy, int ly, int fz, int lz, float* x, float* y, float* z);
  int GetXYZLocations(int fx, int lx, float* xyz) { return GetXYZLocations(fx, lx, 0, 0, 0, 0, xyz); }
  int GetMaxXYZLocations(float* x, float* y, float* z);
  int GetMinXYZLocations(float* x, float* y, float* z);
  int GetScalarID(int position);
  int GetScalarVarID(int position);
  int GetVectorID(int position);
  int GetScalarListID(const char* name);
  int ScalarInq(int position, std::string* name, std::string* units, std::string* comment,
                std::string* longName, int* maxMinFlag, int* timeFlag);
  int ScalarInq(MEVar_c* var, std::string* name, std::string* units, std::string* comment,
                std::string* longName, int* maxMinFlag, int* timeFlag);
  int VectorInq(int position, std::string* name, std::string* x, std::string* y, std::string* z);
  int VectorInq(MEVar_c* var, std::string* x, std::string* y, std::string* z);
  int GetScalar(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer);
  int GetScalar(MEVar_c* var, int fx, int lx, int fy, int ly, int fz, int lz, void* buffer);
  int GetScalar(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, void* buffer);
  int GetScalar(int position, int fx, int lx, float* buffer) {
    return GetScalar(position, fx, lx, 0, 0, 0, 0, buffer);
  }
  int GetVector(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer);
  int GetVector(MEVar_c* var, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer);
  int GetVector(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer);
  int GetVar(int varIndex, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4, void* buffer);
  int GetVar(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4, void* buffer);
  int VarInq(int varIndex, std::string* name, int* timeVar, int* maxMin, int* pointVar, int* valuesPerPoint,
             int* type, uint32_t* classFlags);
  int GetNetCDFInfo(int varIndex, std::string* name, int* ncVarId);
  int GetFillValue(int varIndex, void* value);
  int GetFillValue(const char* name, void* value);
  int GetMissingValue(const char* name, void* value);
  int GetLongName(const char* name, std::string& text);
  int GetUnits(const char* name, std::string& text);
  int GetComment(const char* name, std::string& text);
  int GetAttribute(const char* varName, const char* attName, void* value);
  int GetAttributeText(const char* varName, const char* attName, std::string& text);
  int GetHistory(int* length, char** text);
  int GetValidRange(int varIndex, float* minimum, float* maximum);
  int GetValidRange(const char* name, float* minimum, float* maximum);
  int GetScaleOffset(const char* name, void* scale, void* offset);
  int GetNumSubstances();
  int GetSubstanceConfig(int* timeVarying);
  int SubstanceInq(const char* name, std::string* longName, std::string* comment);
  int GetSubstance(int fx, int lx, int fy, int ly, int fz, int lz, void* buffer);

  // Maxima and minima (reading).
  int MaxMinInq(int* state, int* path) const;
  int ReadMaxMinIDs(MEVar_c* var);
  int MaxMinRead(MEVar_c* var, int maximum, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetVarMaxMin(int varIndex, int maximum, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetScalarMax(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetScalarMin(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetScalarMax(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetScalarMin(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetVectorMax(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetVectorMin(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetVectorMax(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetVectorMin(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* out);
  int GetGlobalMaxMin(const char* name, float* maximum, float* minimum);
  int GetGlobalMaxMin(int varIndex, float* maximum, float* minimum);
  int GetScGlobalMaxMin(int position, float* maximum, float* minimum);
  int GetScGlobalMaxMin(const char* name, float* maximum, float* minimum);
  int GetVeGlobalMaxMin(int position, float* maximum, float* minimum);
  int GetVeGlobalMaxMin(const char* name, float* maximum, float* minimum);
  int GetNumPointsMaxMin(int* maxX, int* minX, int* maxY, int* minY, int* maxZ, int* minZ);

  // Masks (reading).
  int ReadMaskingInfo();
  int GetVarMask(int varIndex, int first, int last, int16_t* conditions);
  int MaskVar(int varIndex, int first, int last, float* values);
  int ExistsMaskforScheme() const;
  int ExistsMaskforVar(int varIndex);
  int GetNumMaskConditions() const;
  int MaskConditionInq(int number, std::string* name, std::string* longName, std::string* message,
                       std::string* comment, int16_t* badDataFlag, int16_t* numberOut);
  int GetConditionID(const char* name) const;
  int ChangeMaskCondition(const char* name, int value);
  int ChangeMaskCondition(int number, int value);
  int ToggleVisualMask(int value);
  int16_t GetVisualMaskID();
  int ToggleAutomaticVarMasking(int value);
  int GetAutomaticVarMasking() const { return autoMasking_; }

  // Writing: creation and definitions (model programs).
  virtual int WriteDefinitions() { return 1; }
  int CreateScheme(const char* schemeName, const char* baseName, int dataSetFileId, int schemeNumber,
                   const char* dataClass, const char* source, const char* model, MEDataSet* dataSet,
                   int numDims);
  // The header of a scheme of a data set (NewCreateDeDOR); a floating
  // scheme has none, and its creation writes nothing.
  int CreateDeDORScheme(const char* dataClass, const char* source, const char* model);
  int CreateFloatingScheme(const char* dataClass, const char* source, const char* model);
  int NewCreateDeDOR(const char* dataClass, const char* source, const char* model);
  int Define();
  int EndDefine();
  int IsDefineMode() const { return defineState_; }
  // Queues a write of `bytes` (owned by the queue) for when define mode ends.
  int AddWriteVar(int varIndex, const void* bytes, int size);
  int MECreate(const char* path, const char* creator, const char* title, const char* dataClass,
               const char* schemeType);
  int MEVarDefn(int fileId, const char* name, const char* longName, int type, int valuesPerPoint, int timeVar,
                int pointFlag, uint32_t classFlags);
  int MEVarDefn(int fileId, const char* name, const char* longName, int type, int valuesPerPoint, int timeVar,
                int xFlag, int yFlag, int zFlag, const char* units, const char* comment, uint32_t classFlags,
                int extraDim, const void* fill);
  int DefineScalar(const char* name, const char* longName, const char* units, const char* comment,
                   int timeVar);
  int DefineVector(const char* name, const char* longName, const char* x, const char* y, const char* z);
  int DefineVector(const char* name, const char* longName, int x, int y, int z);
  int VEDEFN(int fileId, const char* name, const char* longName, const char* x, const char* y, const char* z);
  // Gives a vector other components, in every data file; a null or "NULL"
  // Z means none.
  int ChangeVector(int varIndex, const char* x, const char* y, const char* z);
  int DefineVariable(const char* name, const char* longName, int type, int valuesPerPoint, int timeVar,
                     int pointFlag);
  int DefineVariable(const char* name, const char* longName, int type, int valuesPerPoint, int timeVar,
                     int pointFlag, uint32_t classFlags);
  int DefineVariable(int extraDim, const char* name, int type, int valuesPerPoint, int timeVar);
  int ConfigureSubstances(int timeVar);
  int DefineSubstance(const char* name, const char* longName, const char* comment, int16_t* number);
  int ConfigureLocations(int timeVar);
  // Sets (flag not 0) or clears bit 0 of the base file's VarListFlags: the
  // location variables also count as scalars. Setting it lists them now.
  int AddLocationstoScalarList(int flag);
  // Hands the scheme's first-generation name lists to `target` as those of
  // its scheme `number` (older data sets keep them in the header).
  int WriteOutVariableLists(MEDataSet* target, int number);
  // Registers this scheme in another data set as well: a header of its own
  // there, pointing at this scheme's files. The object stays owned by its
  // own data set; the other one only refers to it.
  int LinkScheme(MEDataSet* other);
  // The other data set is going away (its destructor calls this).
  void ForgetLinkedDataSet(const MEDataSet* other);
  int ConfigureLocations(int timeVar, int coordSystem, const char* units);
  int SetCoordSystem(int code);
  int SetCoordUnits(const char* units);
  int SetBase(const char* name, double value);
  int SetXBase(double v) { return SetBase("XBase", v); }
  int SetYBase(double v) { return SetBase("YBase", v); }
  int SetZBase(double v) { return SetBase("ZBase", v); }
  int SetXYZBase(double x, double y, double z);
  // A cartesian scheme whose locations are offsets from the bases given:
  // "Anchored Cartesian" in the header and the base data file.
  int SetCartesianAnchor(double x, double y, double z);
  int SetUnits(const char* varName, const char* units);
  int SetComment(const char* varName, const char* comment);
  int SetAttribute(const char* varName, const char* attName, int type, const void* value);
  int SetFillValue(int varIndex, const void* value);
  int SetScalarFillValue(float value);
  int SetTimeBase(const char* text);
  int SetTimeBase(double seconds);
  int SetTimeBase(const char* unit, int year, int month, int day, int hour, int minute, double second,
                  int zoneHours, int zoneMinutes);
  int Describe(const char* text, int append);
  int SetSource(const char* text);
  int SetModel(const char* text);
  int MECLOSE(int fileNumber);
  // Opens a located file in the netCDF open mode given: its id, or -1.
  int MEOPEN(const char* path, int mode);
  int ChangeName(const char* name);
  int Rename(const char* baseName, int longNames = -1);
  int MoveFile(int fileNumber, const char* directory);
  int MoveFile(int fileNumber, int pathIndex);
  int SetMaxMinPath(int pathIndex) { return MoveFile(-2, pathIndex); }
  int SwitchLongFileNameFlag() {
    fileNameOptions_ ^= 1;
    return 1;
  }
  // Writes the version value into every data file ("SCHEME").
  int SetVL(int16_t value);
  int WriteModeError(const char* sourceFile, int line);
  // "Unable to Read DeDor File" from the origin given (code 2); -1.
  int UnableToRead(int origin);
  int UnableToUpdate();

  // Writing: frames.
  int BeginModelling();
  int EndModelling();
  int StartFrameWrite(int frame = -1, int nx = 0, int ny = 0, int nz = 0);
  int StartOldFrame(int frame);
  int EndCurrentFrame();
  int ReSetTimeStamp(int frame, double time);
  int MESetTime(int fileId, int internalFrame, double time);
  int SetXYZLocations(int fx, int lx, int fy, int ly, int fz, int lz, const float* x, const float* y,
                      const float* z);
  int SetXYZLocations(int fx, int lx, int fy, int ly, int fz, int lz, const float* xyz);
  int SetXYZLocation(int i, int j, int k, float x, float y, float z);
  int SCWrite(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
              const float* data);
  int WriteScalarArray(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, const float* data);
  int WriteScalarArray(int varIndex, int fx, int lx, int fy, int ly, int fz, int lz, const float* data);
  int WriteScalarPoint(int varIndex, int i, int j, int k, float value);
  int WriteVarArray(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4,
                    const void* data);
  int WriteVarArray(int varIndex, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4,
                    const void* data);
  int WriteVarPoint(int varIndex, int i, int j, int k, int n, const void* data);
  // `bytes`, where given, is how many bytes `data` holds: a box that needs
  // more is refused rather than read past them.
  int MEWriteVar(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz, int lz, int f4,
                 int l4, const void* data, std::size_t bytes = static_cast<std::size_t>(-1));
  int IsWriteFrameValid(int frame) const;
  // Buffered writes: scalar writes collect in memory and reach the file
  // once per frame.
  int SetBufferedWrite();
  int UnsetBufferedWrite();
  int WriteBuffers();

  // File size limits and file splitting.
  int SetMaxFileSize(float kilobytes);
  float CalculateDataSize(int wholeFile, long points, int format = 2);
  int CheckFileSize(float kilobytes);
  int UpdateFileSize(int fileNumber, float kilobytes);
  int CheckPathSize(int path, float kilobytes);
  int UpdatePathSize(int path, float kilobytes);
  int CheckFileBreaks(float frameBytes, float fileBytes, int previousFile, int frame, int* newFile,
                      int* path);
  int StartNextFrame(int nx, int ny, int nz);
  int NewFile(int frame, int path, int nx, int ny, int nz);
  int PrepNewFile(const std::string& fullPath, int fileNumber, int nx, int ny, int nz);
  int CleanupBadFrameInfo(int level, int frame, int totalFrames, int lastFrameWritten, float fileSize);
  int FindFreeSpace(int path, double bytes, int* pathOut, std::string* directory);
  // Drives on Linux: a path that begins with a letter and a colon, as data
  // sets of the original system name them, keeps that letter's number (1 for
  // A to 26 for Z; another character before the colon gives -1); any other
  // path's drive is the file system holding it (MEFileSystemNumber, numbers
  // from 27). The current drive is the file system holding the current
  // directory. -1 when the system cannot tell.
  int GetDriveNumber(const char* path);
  int GetCurrentDrive();
  float GetCurrentFileSize() const { return currentFileSize_; }
  int GetFileOfFrame(int frame) const;
  int GetLastFrameWritten() const { return lastFrameWritten_; }

  // Maxima and minima (writing).
  int ConfigureMaxMins(int state);
  // `kilobytes`, when given, gets the space the file was counted with in
  // its path.
  int CreateMaxMinFile(float* kilobytes = nullptr);
  // CreateMaxMinFile with the records of every scalar and vector; when a
  // record cannot be made the file is closed again and its space given
  // back, so that no half-made file passes for the scheme's.
  int MakeMaxMinFile();
  int CreateMaxMinRecord(int kind, int position, int force = 0);
  int CreateMaxMinRecord(int kind, const char* name);
  int Create_N_DoMaxMins();
  int DoMaxMins(int first, int last);
  int DoVectorMaxMins(int frame);
  int SCUpdate(int fileId, int varIndex, int internalFrame);
  int VEUpdate(int fileId, int varIndex, int frame);

  // Masks (writing).
  int ConfigureMasking();
  int DefineMaskCondition(const char* name, const char* longName, const char* message, const char* comment,
                          int16_t badDataFlag, int16_t* number);
  int DefineVisualMaskCondition(int16_t* number);
  int ConfigureVarMask(int varIndex, int timeVar);
  int WriteVarMask(int varIndex, int first, int last, const int16_t* conditions);

  // Plain state queries used by the variable records and the data set.
  int GetCurrentReadFrame() const { return currentReadFrame_; }
  int GetCurrentWriteFrame() const { return currentWriteFrame_; }
  int GetFrameDimID() const { return dims_.frameDim; }
  int GetPointDimID(int axis) const { return axis == 0 ? dims_.xDim : axis == 1 ? dims_.yDim : dims_.zDim; }
  int GetNumDimensions() const { return numDims_; }
  int GetInternalFrameNo(int frame) const;
  const MEFileDimensions_c& Dimensions() const { return dims_; }
  int GetNumVariables() const { return static_cast<int>(vars_.size()); }
  int GetSchemeNumber() const { return schemeNumber_; }
  const std::string& GetFileName() const { return fileName_; }
  int IsLongFileName() const { return fileNameOptions_ & 1; }
  MEDataSet* GetDataSet() const { return dataSet_; }
  int GetVersion() const { return version_; }
  int GetTotalFiles() const { return totalFiles_; }
  int GetFirstFileId() const { return firstDataFileId_; }
  int GetMaxMinFileId() const { return maxMinFileId_; }
  int GetLocationVar(int axis) const { return locationVar_[axis]; }
  int GetHeaderId() const { return headerId_; }
  // The data set renumbered this scheme (another scheme was removed).
  void Renumber(int schemeNumber, int headerId, const std::string& headerName, int dataSetFileId);
  // Where the scheme finds its header and frame tables in a data-set file.
  struct HeaderIds_c {
    int headerId = -1;
    std::string headerName;
    int pathidList = -1;
    int timeStamp = -1;
    int fileNo = -1;
    int internalFrameNo = -1;
    int updateRecord = -1;
    int numPoints[3] = {-1, -1, -1};
  };
  // Renumbering in two steps, for a data set that must not be left half
  // renumbered: the ids are looked up in file `fileId` first (this may be
  // refused), and taken later, when nothing can fail any more.
  // False when the file lacks a table the scheme has now.
  bool LookUpHeaderIds(int fileId, int headerId, const std::string& headerName, HeaderIds_c& ids) const;
  void TakeHeaderIds(int schemeNumber, HeaderIds_c& ids, int dataSetFileId) noexcept;
  // The frame, file and path tables of a header (a restored backup's), read
  // apart from the scheme's own, so that they are taken whole or not at all.
  struct FrameTables_c {
    int totalFrames = 0;
    int lastFrameWritten = -1;
    int16_t totalFiles = 1;
    double lastUpdateTime = 0.0;
    std::vector<double> times;
    std::vector<int> files;
    std::vector<int32_t> internal;
    std::vector<int> points[3];
    std::vector<int16_t> paths;
    std::vector<std::unique_ptr<MEFrameInfo_c>> records;
  };
  // Reads them from file `fileId` through the ids LookUpHeaderIds found
  // there: 1, or -1 with an entry.
  int ReadFrameTables(int fileId, const HeaderIds_c& ids, FrameTables_c& tables);
  // Takes them, after their header's ids: the scheme goes on after the last
  // frame they hold, and closes the files they do not count (a frame open
  // is dropped).
  void TakeFrameTables(FrameTables_c& tables) noexcept;
  // A writer's base data file counts the frames and files the scheme holds
  // (readers take no more frames than it counts): 1, or -1 with an entry.
  int WriteFrameCounts();
  // The data set reopened its file under a new id.
  void TakeDataSetFileId(int dataSetFileId) noexcept { dataSetFileId_ = dataSetFileId; }
  // The data set's file no longer holds this scheme (a backup restored, a
  // removal a reader found): from now on every call that would reach the
  // scheme's files is refused with an entry, and nothing of the scheme
  // reaches the data-set file.
  void CutOff() noexcept;
  bool IsCutOff() const { return cutOff_; }
  int GetSchemeDataSetFileId() const { return dataSetFileId_; }
  const std::vector<int>& ScalarList() const { return scalarList_; }
  const std::vector<int>& VectorList() const { return vectorList_; }

protected:
  // Creation shared by the kinds: path, header, base data file (left in
  // define mode); frame-0 point counts must be set before.
  int CreateKindBase(const char* schemeName, const char* fileName, int dataSetFileId, int schemeNumber,
                     const char* dataClass, const char* source, const char* model, MEDataSet* dataSet,
                     int numDims, double size);
  bool IsFloating() const;
  int LastPoint(int axis) const;
  // The entry of a call refused because the scheme was cut off; -1.
  int RefuseCutOff();
  // Writes the running state into the files (BeginModelling, EndModelling);
  // on failure puts back what they said.
  int WriteRunningState(int16_t running);
  // Bytes a queued write of the variable takes (-1: no such variable).
  long QueuedWriteBytes(int varIndex) const;
  // Folds a frame that EndCurrentFrame has ended into the maxima and minima.
  int FoldEndedFrame(int frame);
  // Ends the open frame for a call that goes on past it; false when the
  // frame stays open.
  bool EndOpenFrame();
  // Readies buffered writes for a frame of `points` points; -1 when the
  // flush of what they hold failed, -2 when their room was refused.
  int ReadyBuffers(std::size_t points);
  // A box of a max-min record against what the max-min file holds (the
  // record's lengths), and the read of the part it holds (MaxMinRead).
  int PastMaxMinFile(int id, int dims, const long* start, const long* count, long* lengths);
  int ReadWithinMaxMinFile(int id, int dims, const long* start, const long* count, const long* lengths,
                           float* out);
  int ReadHeaderDouble(const char* name, double& value);
  // The descriptive texts of meheadertext.h: read into the work text (empty
  // when missing); written to the header and the base data file, after the
  // old text and a blank when `append` is above 0.
  const char* ReadHeaderText(MEHeaderText which);
  int WriteHeaderText(MEHeaderText which, const char* text, int append);
  // Applies the masks over the whole box of a read.
  int MaskBox(MEVar_c* var, int fileId, const long* start, const long* count, void* values);

  // Header and identity.
  int dataSetFileId_ = -1;
  int headerId_ = -1;
  int16_t schemeNumber_ = 0;
  std::string schemeName_;
  std::string typeText_ = "ME_C_GRIDDED";
  std::string fileName_;
  std::string headerName_;
  std::string fileSuffix_;
  std::string workText_;

  // Files and frames.
  std::vector<int16_t> pathPerFile_;
  std::vector<int> fileIdPerFile_;
  std::vector<double> timePerFrame_;
  std::vector<int> filePerFrame_;
  // Record of each frame in its data file. Headers store it as a short;
  // plain files can hold more records than that.
  std::vector<int32_t> internalPerFrame_;
  std::vector<std::unique_ptr<MEFrameInfo_c>> frameRecords_;
  // Point counts per frame; frame 0's are 1 until the scheme is created or
  // opened (made by InitializeObject, so that no allocation happens before
  // a constructor can catch it).
  std::vector<int> xPoints_;
  std::vector<int> yPoints_;
  std::vector<int> zPoints_;
  MEFileDimensions_c dims_;

  int fileNameOptions_ = 1;
  int reportSwitch_ = 1;
  int16_t version_ = -1;
  int firstCount_[3] = {1, 1, 1};
  int currentCount_[3] = {1, 1, 1};
  double lastUpdateTime_ = 0.0;
  double writerTimeBase_ = 0.0;
  int16_t totalFiles_ = 1;
  int totalFrames_ = 0;
  int currentWriteFrame_ = -1;
  int lastFrameWritten_ = -1;
  int currentReadFrame_ = -1;
  int firstFileId_ = -1;
  int currentFileId_ = -1;
  int currentWriteFile_ = -1;
  int currentInternalFrame_ = 0;
  int16_t maxMinState_ = 0;
  int16_t modelRunning_ = 0;
  int16_t numDims_ = 0;

  // Variables.
  std::vector<int> vectorList_;
  std::vector<int> scalarList_;
  std::vector<std::unique_ptr<MEVar_c>> vars_;
  // Variables left in the base data file without a record by definitions
  // that failed after putting them there; defined again, they are taken over.
  std::vector<std::string> unrecordedVars_;
  int timeVar_ = -1;
  double timeScale_ = 1.0; // seconds per unit of a plain file's time values
  int locationVar_[3] = {-1, -1, -1};
  int updateRecordId_ = -1;
  int coordSystem_ = 2;
  int unitCode_ = 1;
  int maxMinFileId_ = -1;
  int16_t maxMinPath_ = -1;
  int maxMinDimLengths_[6] = {0, 0, 0, 0, 0, 0};
  int16_t recordLock_ = 0;
  int16_t locationFlags_ = 0;
  float scalarFill_;
  Buffer_c work_[3];
  std::vector<double> timeChart_;
  int substanceVar_ = -1;

  // Header list ids.
  int pathidListId_ = -1;
  int timeStampId_ = -1;
  int fileNoId_ = -1;
  int internalFrameNoId_ = -1;
  int vectorListId_ = -1;
  int scalarListId_ = -1;
  int numPointsId_[3] = {-1, -1, -1};

  // Writer's state, kept here so that file access sees both frames.
  int locationsWritten_ = 0;
  int firstDataFileId_ = -1;
  int defineState_ = 0;
  int bufferedWrite_ = 0;
  float currentFileSize_ = 0.0f;
  float maxFileSize_ = MEFloatFill;
  float maxPathSize_ = MEFloatFill;
  std::unique_ptr<MESchemeDefinition_c> definition_;
  std::vector<int> idsPerFileWrite_;
  int closedForWriting_ = 0;
  bool cutOff_ = false;
  // A reader whose frame tables were taken from a data-set file put in
  // place of the one it read, while its data files are still the ones it
  // opened before: its next read of a frame, or sync, opens them anew and
  // reads the tables with them.
  bool filesBehind_ = false;

  MEDataSet* dataSet_ = nullptr;
  // Data sets this scheme is linked into; each also lists this scheme.
  std::vector<MEDataSet*> linkedDataSets_;
  int openMode_ = 0;
  std::unique_ptr<MEMaskInfo_c> maskInfo_;
  int16_t autoMasking_ = 0;
};

#endif
