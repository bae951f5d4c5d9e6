// The one result type of the host code: a value or an error, never both.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/pi/expected.h"

namespace {

pi::Expected<std::vector<int>> Numbers(bool Good) {
  if (!Good) {
    return pi::Error{7, "no numbers at 7"};
  }
  return std::vector<int>{1, 2, 3};
}

TEST(PiExpected, HoldsTheValueOrTheError) {
  pi::Expected<std::vector<int>> Good = Numbers(true);
  ASSERT_TRUE(Good.Ok());
  EXPECT_TRUE(static_cast<bool>(Good));
  EXPECT_EQ(*Good, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Good->size(), 3u);

  pi::Expected<std::vector<int>> Bad = Numbers(false);
  ASSERT_FALSE(Bad.Ok());
  EXPECT_FALSE(static_cast<bool>(Bad));
  EXPECT_EQ(Bad.Error(), (pi::Error{7, "no numbers at 7"}));
  EXPECT_EQ(Bad.Error().Offset, 7u);
  EXPECT_EQ(Bad.Error().Message, "no numbers at 7");
}

TEST(PiExpected, ErrorsCompareByOffsetAndMessage) {
  EXPECT_EQ((pi::Error{3, "a"}), (pi::Error{3, "a"}));
  EXPECT_NE((pi::Error{3, "a"}), (pi::Error{4, "a"}));
  EXPECT_NE((pi::Error{3, "a"}), (pi::Error{3, "b"}));
}

TEST(PiExpected, TakeMovesTheValueOut) {
  pi::Expected<std::unique_ptr<int>> Held = std::make_unique<int>(42);
  ASSERT_TRUE(Held.Ok());
  std::unique_ptr<int> Taken = std::move(Held).Take();
  ASSERT_NE(Taken, nullptr);
  EXPECT_EQ(*Taken, 42);
}

TEST(PiExpected, ValueCanBeChangedInPlace) {
  pi::Expected<std::string> Text = std::string("Pci");
  *Text += "(0x0,0x0)";
  Text->append("/");
  EXPECT_EQ(*Text, "Pci(0x0,0x0)/");
}

TEST(PiExpected, DoneStandsForAStepWithoutAValue) {
  pi::Expected<pi::Done> Finished = pi::Done{};
  EXPECT_TRUE(Finished.Ok());
  pi::Expected<pi::Done> Failed = pi::Error{0, "the step failed"};
  ASSERT_FALSE(Failed.Ok());
  EXPECT_EQ(Failed.Error().Message, "the step failed");
}

}  // namespace
