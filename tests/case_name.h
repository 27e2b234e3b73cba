#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Names a parameterised case after its `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
    return tested.param.name;
  }
};

// A parameterised case with a name, which gtest's messages show in place of
// the case's bytes: a case type derives from it, and its initialiser names
// the case first (`FooCase{"Name", ...}`).
struct NamedCase {
  const char* name;
  friend std::ostream& operator<<(std::ostream& out, const NamedCase& tested) { return out << tested.name; }
};
