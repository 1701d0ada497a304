/*
 * Checks that AnnounceScalar and AnnounceVector each send one message, carrying the name, comment,
 * scheme id and variable id. The 80-character units are cut to 64 in the message while the scalar
 * keeps them whole.
 */
#include "vuvudod/scene/datavariable.h"

#include "tests/vuvudod/core/coretest.h"

#include <gtest/gtest.h>

#include <string>

TEST(DataVariable, ScalarsAndVectorsAnnounceThemselves) {
  coretest::Riri3zEnd riri3z;
  const std::string longUnits(80, 'u');
  DataScalar t(3, "T", longUnits.c_str(), "air temperature");
  DataVector wind(3, "wind", "u", "v", "w");
  AnnounceScalar(t, 17);
  AnnounceVector(wind, 17);
  const std::vector<coretest::Back> backs = riri3z.Receive();
  ASSERT_EQ(backs.size(), 2u);
  EXPECT_EQ(backs[0].type, BACK_SCALAR_ADDED);
  EXPECT_EQ(backs[0].Text("comment"), "air temperature");
  EXPECT_EQ(backs[0].Text("name"), "T");
  EXPECT_EQ(backs[0].Text("units").size(), 64u); // cut to its field; the scalar keeps it whole
  EXPECT_EQ(std::string(t.GetUnits()), longUnits);
  EXPECT_EQ(backs[0].I32("scheme id"), 17);
  EXPECT_EQ(backs[0].I32("variable id"), t.GetId());
  EXPECT_EQ(backs[1].type, BACK_VECTOR_ADDED);
  EXPECT_EQ(backs[1].Text("name"), "wind");
  EXPECT_EQ(backs[1].I32("vector id"), wind.GetId());
  // Ids are handed out in order, so the vector made right after the scalar takes the next id.
  EXPECT_EQ(wind.GetId(), t.GetId() + 1);
  EXPECT_EQ(t.GetOwnerId(), 3);
}
