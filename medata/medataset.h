// A DeDOR data set (or a plain netCDF file taken as a data set of one
// "floating" scheme): its file, texts, limits, path table and scheme table.
#ifndef MEDATA_MEDATASET_H
#define MEDATA_MEDATASET_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "medata/meerr.h"
#include "medata/mefs.h"

class MEScheme;
class MEFileLock;

// One directory in which a data set's files may lie.
class MEPathInfo_c {
public:
  std::string path;
  float maxSpace = 9.96921e+36f; // kilobytes; the fill value means no limit
  float usedSpace = -1.0f;       // kilobytes; -1 unknown
};

// Scheme kinds of the scheme table.
enum { MEKindGrid = 1, MEKindDiscrete = 2, MEKindParticle = 4 };

// One entry of the scheme table. It owns the scheme object registered in it,
// except for a scheme linked in from another data set (ownsScheme false):
// that object belongs to the data set that created or opened it.
class MESchemeInfo_c {
public:
  MESchemeInfo_c() = default;
  ~MESchemeInfo_c();
  MESchemeInfo_c(const MESchemeInfo_c&) = delete;
  MESchemeInfo_c& operator=(const MESchemeInfo_c&) = delete;

  std::string name;
  std::string type;
  std::string fileName;
  std::string headerName;
  bool hasName = false;
  bool hasType = false;
  bool hasFileName = false;
  bool hasHeaderName = false;
  int number = -1;
  int headerVar = -1;
  MEScheme* scheme = nullptr;
  bool ownsScheme = true;
  int kind = 0;
};

// Data-set state flag of a floating data set.
constexpr int MEFloatingDataSet = 2;

class MEDataSet : public MEErrHolder_c {
public:
  MEDataSet();
  explicit MEDataSet(const char* fileName, int openMode = 2);
  // Creating constructors: a new data-set file with the default limits or
  // with the limits given.
  MEDataSet(const char* name, const char* creationDate, const char* organization, int overwrite);
  MEDataSet(const char* name, const char* creationDate, const char* organization, int maxSchemes,
            int maxPaths, int maxVariables, int maxVectors, int maxPathName, int maxNameLength,
            int overwrite);
  virtual ~MEDataSet();
  MEDataSet(const MEDataSet&) = delete;
  MEDataSet& operator=(const MEDataSet&) = delete;

  virtual int MoveDataSet() { return -1; }
  virtual int ErrorHandler(const char* message, int origin, int code = 44);
  virtual int ErrorHandler(const char* message, const char* sourceFile, int line, int code = 44);

  // Opening and closing.
  int InitializeObject();
  int Open(const char* fileName, int openMode);
  int OpenDataSet(const char* fileName, int openMode);
  int OpenDeDORFile();
  int OpenSchemeFile();
  int DetermineSchemeFileType(std::string& out);
  int Is_Valid() const { return headerFileId_ >= 0 ? 1 : -1; }
  int InvalidateDataSet();
  int UnableToOpen(const char* message);
  int UnableToCreate(const char* message);
  // In a handler of the opening: the entry of what was caught, a refused
  // allocation with `allocationText` through UnableToOpen; -1.
  int RefusedOpening(const char* allocationText) noexcept;
  int IsLongFileName() const { return fileNameForm_ & 1; }
  int GetVidoID() const { return headerFileId_; }
  const char* GetCurrentPath() const { return directory_.c_str(); }
  int GetNumPaths() const { return numPaths_; }
  int GetMaxEntryLength() const { return maxNameLength_; }
  int ReOpenDS(int mode = -3);
  int Sync();
  // A reader's hold on the data-set file brought up to the file as it
  // stands, when the file changed since it was last read: a header written
  // since is read again in place (the file's id stays), a file put in its
  // place (a removal, a restored backup) is opened anew and its tables
  // taken, each scheme's frames with them. Data sets open for writing hold
  // their own file: nothing to do. `replacedOnly`: only a file put in place
  // is followed (what a read of a known frame asks: a stat, no more). 1 or
  // -1.
  int FollowFile(bool replacedOnly = false);

  // Files and paths.
  int ReadLink(const char* path, int kind, int report, std::string* name, std::string* directory);
  int FindFile(const char* fileName, int report, const char* extension, const char* firstDirectory,
               int inDirectory, std::string* fullName, int* pathNumber = nullptr);
  const char* GetPath(int pathNumber);
  static int IsPathAbsolute(const char* path);
  float GetPathSizeUsed(int pathNumber);
  float GetMaxPathSize(int pathNumber);
  int PickSchemeFileName(std::string& text, int schemeNumber);

  // Creating and changing (model programs).
  int CreateDataSet(const char* name, const char* creationDate, const char* organization, int maxSchemes,
                    int maxPaths, int maxVariables, int maxVectors, int maxPathName, int maxNameLength,
                    int overwrite);
  int AddPath(const char* path);
  int AddPath(const char* path, int16_t* number);
  int AddPath(const char* path, float maxKilobytes, int16_t* number);
  int ChangePath(int16_t number, const char* path);
  int ChangePath(const char* oldPath, const char* newPath);
  int SetMaxPathSize(int number, float maxKilobytes);
  int UpdatePathSizeUsed(int number, float kilobytes);
  int ChangeName(const char* name);
  int ChangeDate(const char* date);
  int ChangeOrganization(const char* text);
  int Describe(const char* text, int append);
  double GetCreateDate();
  int MakeBackup();
  int RemoveBackup();
  int RestoreBackup();
  int RenameDataSetFile(const char* newName);
  static int copy(const char* source, const char* target);
  int SetVL(int value);
  // Switches the data set's files to the long (bit 0 set) or the short name form.
  int ChangeFileNameFormat(int flags);
  // Kept for model programs that call it; it has no effect.
  int SetMemOption() { return 1; }
  const std::string& GetDirectory() const { return directory_; }

  // Adding and removing schemes.
  int AddScheme(const char* name, const char* type, const char* baseName);
  int AddScheme(MEScheme* scheme);
  MEScheme* CreateDiscrete(const char* name, const char* baseName, int numPoints,
                           const char* dataClass = nullptr, const char* source = nullptr,
                           const char* model = nullptr);
  MEScheme* CreateGrid(const char* name, const char* baseName, int nx, int ny, int nz,
                       const char* dataClass = nullptr, const char* source = nullptr,
                       const char* model = nullptr);
  MEScheme* CreateParticle(const char* name, const char* baseName, int numPoints,
                           const char* dataClass = nullptr, const char* source = nullptr,
                           const char* model = nullptr);
  // First-generation name lists of a scheme (data sets of version below 6).
  enum MEListOrder {
    MEListGlobals,
    MEListClocks,
    MEListPntAtts,
    MEListGenerics,
    MEListSubstances,
    MEListVectors,
    MEListScalars,
    MEListKinds
  };
  // Header of a scheme (layout of the data-set file); the header variable id or -1.
  struct SchemeHeader {
    const char* headerName = nullptr;
    const char* name = nullptr;
    const char* fileName = nullptr;
    const char* type = nullptr;
    const char* dataClass = nullptr;
    const char* source = nullptr;
    const char* model = nullptr;
    const char* description = nullptr;
    int16_t numDims = 2;
    double timeBase = 0.0;
    const char* coordSystem = nullptr;
    const char* coordUnits = nullptr;
    double base[3] = {0.0, 0.0, 0.0};
    int16_t maxMinPath = 0;
    int16_t totalFiles = 1;
    int32_t totalFrames = 0;
    int32_t lastFrameWritten = -1;
    int16_t timeVarLocFlag = 0;
    float scalarFill = 0.0f;
    int16_t recordLock = 0;
    // The lists' counts, in MEListOrder (headers of data sets of version
    // below 6 carry them).
    int16_t listCounts[MEListKinds] = {0, 0, 0, 0, 0, 0, 0};
    // The frame tables of a scheme that has frames already: X, Y and Z
    // point counts (as many axes as numDims), times, file numbers and
    // internal frame numbers for totalFrames frames, and the path ids of
    // totalFiles files. All are needed when totalFrames is above 0.
    const int32_t* points[3] = {nullptr, nullptr, nullptr};
    const double* timeStamps = nullptr;
    const int32_t* fileNumbers = nullptr;
    const int16_t* internalFrames = nullptr;
    const int16_t* pathIds = nullptr;
  };
  int InitializeScheme(const SchemeHeader& header);
  // First-generation name lists of scheme `number`, in the order of
  // MEListOrder; list i holds counts[i] fields of GetMaxEntryLength() + 1
  // bytes each.
  int WriteSchemeVariableLists(int number, const int counts[MEListKinds],
                               const char* const names[MEListKinds]);
  int RemoveScheme(int number);
  int RemoveScheme(const char* name);
  static int DecrementName(const char* oldName, std::string& newName, int maxSchemes);
  int ChangeSchemeName(int number, const char* newName);
  // Whether scheme `number` may take the name `newName`: 1, or -1 with the
  // entry ChangeSchemeName would make; nothing changes.
  int CheckSchemeName(int number, const char* newName);
  int ChangeSchemeFileName(int number, const char* newName, int apply);
  // The data set's file lock, taken once however deeply changing operations
  // nest; 1 taken, -1 held by another program (entry made).
  int TakeLock();
  void ReleaseLock();
  int GetDimId(int d) const { return (d >= 0 && d < 7) ? dimIds_[d] : -1; }

  // Scheme table.
  int16_t GetNumSchemes() const { return numSchemes_; }
  MESchemeInfo_c* GetSchemeInfo(int number);
  const char* GetSchemeName(int number);
  const char* GetSchemeType(int number);
  const char* GetSchemeFileName(int number);
  const char* GetSchemeClass(int number);
  int GetSchemeID(const char* name);
  int GetNumGridSchemes() { return CountKind(MEKindGrid); }
  int GetNumDiscSchemes() { return CountKind(MEKindDiscrete); }
  int GetNumPartSchemes() { return CountKind(MEKindParticle); }
  const char* GetGridName(int k) { return NameOfKind(MEKindGrid, k); }
  const char* GetDiscName(int k) { return NameOfKind(MEKindDiscrete, k); }
  const char* GetPartName(int k) { return NameOfKind(MEKindParticle, k); }
  int GetModelsRunning(int16_t* discrete, int16_t* gridded, int16_t* particle);
  int GetDataSetParameters(int* maxSchemes, int* maxPaths, int* maxVariables, int* maxVectors,
                           int* maxPathName, int* maxNameLength);
  int InitializeSchemeInfo(int number);
  int RemoveDeadSchemeInfo(int number);
  int MarkDeadScheme(int number, const char* name = nullptr);
  // Forgets a scheme object wherever it is registered (its destructor calls this).
  void ForgetScheme(const MEScheme* scheme);
  // Registers, without taking ownership, a scheme of another data set under
  // scheme number `number` of this one (the scheme's own LinkScheme).
  int RegisterLinkedScheme(int number, MEScheme* scheme);
  // Kept for model programs that call it: a scheme links itself into another
  // data set through its own LinkScheme, so this form does nothing.
  int LinkScheme(int, int) { return -1; }
  const char* GetSchemePrefix(int number, const char* text, int version = -1);
  int OpenScheme(const char* name, MEScheme* scheme, int mode = -1);
  int OpenScheme(int number, MEScheme* scheme, int mode);
  MEScheme* OpenScheme(int number, int mode = -1);
  MEScheme* OpenScheme(const char* name, int mode = -1);
  MEScheme* OpenDiscrete(const char* name);
  MEScheme* OpenGrid(const char* name);
  MEScheme* OpenParticle(const char* name);

  // State the schemes read.
  int GetVersion() const { return version_; }
  int GetStateFlags() const { return stateFlags_; }
  bool IsFloating() const { return (stateFlags_ & MEFloatingDataSet) != 0; }
  int GetReadWriteFlag() const { return readWrite_; }
  const std::string& GetFileName() const { return fileName_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetDescription() const { return description_; }
  const std::string& GetCreationDate() const { return creationDate_; }
  const std::string& GetOrganization() const { return organization_; }
  int GetMaxVariables() const { return maxVariables_; }

protected:
  // The data-set file's path; its copy may be refused, so only guarded
  // operations take it.
  std::string GetFullPath() const { return directory_ + fileName_; }
  // Adds a scheme of `type` and lets `make` (entry, number, out: the
  // creation's result) make its object and create the scheme; the object,
  // or null when the creation fails.
  template <typename Kind, typename Make>
  MEScheme* MakeScheme(const char* name, const char* type, const char* baseName, Make make);
  // The newest scheme, whose creation failed, gives its number back; a
  // header it left in the file is taken over by the next scheme made.
  int GiveBackScheme(int number) noexcept;
  int CountKind(int kind);
  const char* NameOfKind(int kind, int k);
  // PickSchemeFileName as a data-set file named `dataSetFile` in the name
  // form `form` would pick it.
  int PickSchemeFileName(std::string& text, int schemeNumber, const std::string& dataSetFile, int form);
  // Whether a scheme's files carry the base name `name` already.
  bool SchemeFileNameTaken(const std::string& name) const;
  int ReportBadScheme(int line, int number);
  // Hands the newest entry of `scheme`, whose error list goes with it, to
  // the data set (at `line`), so that the caller learns why; `fallback`
  // stands in when the scheme says nothing (null: no entry then).
  void TakeSchemeReason(const MEScheme& scheme, const char* fallback, int line);
  // Takes `id` as the data set's file: the file it replaces is closed, and
  // every scheme object of the data set is handed the new id.
  void TakeHeaderFile(int id) noexcept;
  // Takes the texts, path table and scheme table of the data-set file as it
  // stands now (rebuilt by a removal, or a backup put in its place): every
  // scheme object goes with the entry of its name, and one whose name the
  // file no longer holds is cut off. -1 when the file cannot be read, with
  // the memory as it was. A file `restored` (a backup put in place) gives
  // each scheme its frame, file and path tables too.
  int TakeTablesOfFile(bool restored = false);
  // What of the data-set file the tables in memory stand on, as it lies on
  // disk: its shape, its global attributes, the scheme and path tables (the
  // space used aside) and each scheme header's type and file name. The
  // frame ends of a writer change none of it; a scheme added or renamed, a
  // text or a path changes it. With `spaceUsed`, the space used of each
  // path. 1, or -1 when it cannot be read.
  int ReadTablesPrint(std::string& print, std::vector<float>* spaceUsed = nullptr);
  // Whether the tables in memory stand for the data-set file as it is open
  // now, changed in place since they were read: when they do, the space
  // used of each path is taken, and the tables count as read from the file
  // as it stands.
  bool TablesStandInFile();

  std::string name_;
  std::string fileName_;
  std::string description_;
  std::string creationDate_;
  std::string organization_;
  int16_t numPaths_ = 0;
  int16_t numSchemes_ = 0;
  std::string workText_;
  // The newest header name GetSchemePrefix formed; a fixed field, so that
  // naming a header never fails.
  char headerNameText_[400] = "";
  std::string directory_;
  int headerFileId_ = -1;
  int schemeTypesVar_ = -1;
  int schemeNamesVar_ = -1;
  int pathsVar_ = -1;
  int spaceUsedVar_ = -1;
  int spaceMaxVar_ = -1;
  int readWrite_ = 0;
  std::vector<std::unique_ptr<MESchemeInfo_c>> schemes_;
  // The entries of scheme objects cut off (TakeTablesOfFile), owned as
  // those of the table are until the objects go.
  std::vector<std::unique_ptr<MESchemeInfo_c>> cutOff_;
  // Schemes of other data sets linked in here; each also lists this data
  // set, and whichever goes first tells the other.
  std::vector<MEScheme*> linkedSchemes_;
  std::vector<std::unique_ptr<MEPathInfo_c>> paths_;
  int fileNameForm_ = 1;
  int stateFlags_ = 0;
  int dimIds_[7] = {-1, -1, -1, -1, -1, -1, -1};
  int maxNameLength_ = 0;
  int maxPathNameLength_ = 0;
  int maxVariables_ = 0;
  int maxVectors_ = 0;
  int maxSchemes_ = 0;
  int maxPaths_ = 0;
  int16_t version_ = -1;
  std::unique_ptr<MEFileLock> heldLock_;
  int lockDepth_ = 0;
  // The data-set file as it was when the header file was opened or read
  // again, and when the tables in memory were read from it.
  MEFileStamp_c headerStamp_;
  MEFileStamp_c tablesStamp_;
  // ReadTablesPrint of the file the tables were taken from, empty when not
  // known.
  std::string tablesPrint_;
};

// Version of an open netCDF file: the data-set flag is 1 for a data-set
// file; the raw version is the attribute before its reduction modulo 100.
int16_t MEVerCheck(int cdfid, int* dataSetFlag = nullptr, int* rawVersion = nullptr);
int MECheckVersion(const char* path);
// The name of scheme `number`'s header in a data set of `version` (with the
// type text for the oldest versions), into a buffer of `size` bytes.
void MEFormatSchemePrefix(char* buffer, std::size_t size, int number, const char* type, int version);
// Sets the first n characters of a text buffer to NUL (none for a null
// buffer or n below 1); n.
int stringpurge(char* text, int n);

#endif
