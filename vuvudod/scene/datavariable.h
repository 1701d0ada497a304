// A scheme's variables: scalars (one value per point) and vectors (three
// scalars of the same scheme). They carry the names and texts riri3Z shows
// and by which representations find a variable; their ids are the variable
// ids of the link. The values are never held here: a scheme reads them by
// the variable's index in its list.
#ifndef VUVUDOD_SCENE_DATAVARIABLE_H
#define VUVUDOD_SCENE_DATAVARIABLE_H

#include "vuvudod/scene/nameditem.h"

#include <cstdint>

class DataVariable : public NamedItem {
public:
  // ownerId: the id of the data file whose scheme holds the variable.
  DataVariable(int32_t ownerId, const char* name);
  DataVariable(int32_t ownerId, const char* name, const char* units, const char* comment);
  ~DataVariable() override;

  int32_t GetOwnerId() const { return ownerId_; }
  const twString& GetUnits() const { return units_; }
  const twString& GetComment() const { return comment_; }

private:
  int32_t ownerId_;
  twString units_;
  twString comment_;
};

class DataScalar : public DataVariable {
public:
  DataScalar(int32_t ownerId, const char* name, const char* units, const char* comment);
  ~DataScalar() override;
};

class DataVector : public DataVariable {
public:
  DataVector(int32_t ownerId, const char* name, const char* xName, const char* yName, const char* zName);
  ~DataVector() override;

  const twString& GetXComponent() const { return x_; }
  const twString& GetYComponent() const { return y_; }
  const twString& GetZComponent() const { return z_; }

protected:
  // A vector of a kind that shows units and a description of its own.
  DataVector(int32_t ownerId, const char* name, const char* units, const char* comment, const char* xName,
             const char* yName, const char* zName);

private:
  twString x_, y_, z_;
};

// BACK_SCALAR_ADDED and BACK_VECTOR_ADDED for a variable of that scheme
// (texts cut to their fields by the link).
void AnnounceScalar(const DataScalar& scalar, int32_t schemeId);
void AnnounceVector(const DataVector& vector, int32_t schemeId);

#endif
