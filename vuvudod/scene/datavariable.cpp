/*
 * Builds the three variable classes and sends the link announcements that tell riri3Z of a new
 * scalar or vector. A variable keeps only its owner id, its names and its texts. AnnounceScalar
 * sends the comment, name and units with the scheme id and the variable's own id. AnnounceVector
 * sends only the name and the two ids, so a vector's component names are never part of its
 * announcement.
 */
#include "vuvudod/scene/datavariable.h"

#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"

DataVariable::DataVariable(int32_t ownerId, const char* name) : NamedItem(name), ownerId_(ownerId) {}

DataVariable::DataVariable(int32_t ownerId, const char* name, const char* units, const char* comment)
    : NamedItem(name), ownerId_(ownerId), units_(units), comment_(comment) {}

DataVariable::~DataVariable() = default;

DataScalar::DataScalar(int32_t ownerId, const char* name, const char* units, const char* comment)
    : DataVariable(ownerId, name, units, comment) {}

DataScalar::~DataScalar() = default;

// Units and comment stay empty in this form, and the component names are stored as given, so a
// two-component vector keeps whatever name its third component came with.
DataVector::DataVector(int32_t ownerId, const char* name, const char* xName, const char* yName,
                       const char* zName)
    : DataVariable(ownerId, name), x_(xName), y_(yName), z_(zName) {}

DataVector::DataVector(int32_t ownerId, const char* name, const char* units, const char* comment,
                       const char* xName, const char* yName, const char* zName)
    : DataVariable(ownerId, name, units, comment), x_(xName), y_(yName), z_(zName) {}

DataVector::~DataVector() = default;

void AnnounceScalar(const DataScalar& scalar, int32_t schemeId) {
  // An empty text converts to a null pointer, which the link writes as an
  // empty field.
  SndBackMsg(BACK_SCALAR_ADDED, static_cast<const char*>(scalar.GetComment()),
             static_cast<const char*>(scalar.GetName()), static_cast<const char*>(scalar.GetUnits()),
             schemeId, scalar.GetId());
}

void AnnounceVector(const DataVector& vector, int32_t schemeId) {
  SndBackMsg(BACK_VECTOR_ADDED, static_cast<const char*>(vector.GetName()), schemeId, vector.GetId());
}
