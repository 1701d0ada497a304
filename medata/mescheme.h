// One scheme of a data set: header values, frame tables, variable records
// and lists, open data files and the error list. Abstract: the kinds MEGrid,
// MEDiscrete and MEParticle derive from it.
#ifndef MEDATA_MESCHEME_H
#define MEDATA_MESCHEME_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "medata/meerr.h"
#include "medata/mefiledimensions.h"
#include "medata/mevar.h"

class MEDataSet;
class MEMaskInfo_c;

// The record of one frame: where it lies and when each variable was last
// written in it.
class MEFrameInfo_c {
public:
    int MakeRoom(int n);
    int frame = -1;
    double time = 0.0;
    int16_t internalFrame = -1;
    int fileNumber = -1;
    std::vector<double> updateTimes;
};

// Sentinel for "the last point of that axis in the current frame".
constexpr int MELastIndex = -9;

class MEScheme {
public:
    MEScheme();
    MEScheme(const char* schemeName, const char* fileName);
    virtual ~MEScheme();
    MEScheme(const MEScheme&) = delete;
    MEScheme& operator=(const MEScheme&) = delete;

    // Error list.
    MEErr& Errors() { return err_; }
    int Is_Err() const { return err_.Is_Err(); }
    int GetErr(char* buffer, std::size_t size, int* origin = nullptr, int* code = nullptr,
               int* netcdfCode = nullptr, int index = -1) const
    {
        return err_.GetErr(buffer, size, origin, code, netcdfCode, index);
    }
    int GetErr(std::string& message, int* origin = nullptr, int* code = nullptr, int* nc = nullptr,
               int index = -1) const
    {
        return err_.GetErr(message, origin, code, nc, index);
    }
    int KillErr(int index = -2) { return err_.KillErr(index); }
    int ErrorHandler(const char* message, const char* sourceFile, int line, int code = 44);
    int ErrorHandler(const char* message, int origin, int code = 44);

    // Virtual operations.
    virtual int SCRead(int fileId, const char* name, int frame, int fx, int lx, int fy, int ly, int fz,
                       int lz, int f4, int l4, void* buffer);
    virtual int SCRead(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz,
                       int lz, int f4, int l4, void* buffer);
    virtual int MEReadVar(int fileId, int varIndex, int frame, int fx, int lx, int fy, int ly, int fz,
                          int lz, int f4, int l4, void* buffer);
    virtual int EndFrame() = 0;
    virtual int FrameAlloc() = 0;
    virtual int UpdateData(int framesAvailable, int totalFiles, int kind) = 0;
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
    int ReadInVarDataV1();
    int ReadInVarDataV2();
    int AddVar(const char* name);
    int GetVarID(const char* name, int classMask = -1);
    MEVar_c* GetVarRec(int index);
    MEVar_c* GetVarRec(const char* name, int classMask);
    int Is_Valid() const;
    int CleanupSchemeforClose();
    int FindVectorComponents(MEVar_c* vector);

    // Data files and table of contents.
    int OpenFile(int fileNumber);
    int ReOpenFile(int fileNumber);
    int LocateFile(const std::string& name, int pathIndex, int* foundPath, std::string& fullPath);
    int CleanupFiles(int keep = 0);
    int EndReadSession();
    int FormatDataFileName(std::string& out, int fileNumber) const;
    int MEGetVarToc(const char* name, int* type, int* ndims, int* valuesPerPoint, int* timeVar,
                    int* pointVar, int* maxMinFlag, std::string* units, std::string* comment,
                    std::string* longName, int* ncVarId);
    int MEGetVarToc2(const char* name, int* type, int* ndims, int* valuesPerPoint, int* timeVar,
                     int* pointVar, int* maxMinFlag, std::string* units, std::string* comment,
                     std::string* longName, int* ncVarId);
    std::unique_ptr<MEVar_c> ReadInVarTOC(const char* name);
    int MEReadVar(int fileId, const char* name, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                  int f4, int l4, void* buffer);
    int MEReadVar(int fileId, MEVar_c* var, int frame, int fx, int lx, int fy, int ly, int fz, int lz,
                  int f4, int l4, void* buffer);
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
    int GetTimeBase(std::string* unit, int* year, int* month, int* day, int* hour, int* minute,
                    double* second, int* zoneHours, int* zoneMinutes);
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
    int GetScalar(int position, int fx, int lx, float* buffer) { return GetScalar(position, fx, lx, 0, 0, 0, 0, buffer); }
    int GetVector(int position, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer);
    int GetVector(MEVar_c* var, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer);
    int GetVector(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, float* buffer);
    int GetVar(int varIndex, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4, void* buffer);
    int GetVar(const char* name, int fx, int lx, int fy, int ly, int fz, int lz, int f4, int l4, void* buffer);
    int VarInq(int varIndex, std::string* name, int* timeVar, int* maxMin, int* pointVar,
               int* valuesPerPoint, int* type, uint32_t* classFlags);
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
    int GetSchemeDataSetFileId() const { return dataSetFileId_; }
    const std::vector<int>& ScalarList() const { return scalarList_; }
    const std::vector<int>& VectorList() const { return vectorList_; }

protected:
    bool IsFloating() const;
    int LastPoint(int axis) const;
    int ReadHeaderDouble(const char* name, double& value);
    // Applies the masks over the whole box of a read.
    int MaskBox(MEVar_c* var, int fileId, const long* start, const long* count, void* values);
    std::string Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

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
    std::vector<int16_t> internalPerFrame_;
    std::vector<std::unique_ptr<MEFrameInfo_c>> frameRecords_;
    std::vector<int> xPoints_{1};
    std::vector<int> yPoints_{1};
    std::vector<int> zPoints_{1};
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
    int timeVar_ = -1;
    double timeScale_ = 1.0;  // seconds per unit of a plain file's time values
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

    MEDataSet* dataSet_ = nullptr;
    int openMode_ = 0;
    std::unique_ptr<MEMaskInfo_c> maskInfo_;
    int16_t autoMasking_ = 0;
    MEErr err_;
};

#endif
