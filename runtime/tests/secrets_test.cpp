#include "runtime/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The registry is the process's: each test takes out what it put in.
class Secrets : public ::testing::Test {
 protected:
  void Add(std::string value) {
    added_.push_back(value);
    rt::AddSecret(std::move(value));
  }
  void TearDown() override {
    for (const auto& value : added_) rt::RemoveSecret(value);
  }

 private:
  std::vector<std::string> added_;
};

TEST_F(Secrets, EveryStretchASecretCoversIsMasked) {
  Add("");  // ignored: it would match everywhere
  Add("hunter2");
  Add("qz7");
  Add("qz7qz7long");
  Add("Ab3x");
  Add("3xYY");
  Add("ñandú#1");
  struct Case {
    std::string_view text;
    std::string_view masked;
  };
  const Case cases[] = {
      {"", ""},
      {"nada que ocultar", "nada que ocultar"},
      {"login failed: JPEREZ/hunter2", "login failed: JPEREZ/<secret>"},
      {"hunter2 y hunter2", "<secret> y <secret>"},
      {"KoPRE.exe JPEREZ,hunter2,S,EVAL,ACME", "KoPRE.exe JPEREZ,<secret>,S,EVAL,ACME"},
      {"qz7qz7long!", "<secret>!"},             // the longer one is not cut up by the shorter
      {"qz7qz7lon", "<secret><secret>lon"},      // two whole short ones side by side
      {"[Ab3xYY]", "[<secret>]"},               // overlapping secrets leave no part of either
      {"qqz7z7", "q<secret>z7"},
      {"clave ñandú#1.", "clave <secret>."},    // UTF-8 secrets too
      {"hunter", "hunter"},                     // part of a secret is no secret
  };
  for (const auto& c : cases) EXPECT_EQ(rt::MaskSecrets(c.text), c.masked) << c.text;
  EXPECT_EQ(rt::MaskSecrets("[Ab3xYY] hunter2", "****"), "[****] ****");
}

TEST_F(Secrets, ARemovedSecretShowsAgainAndOthersStayMasked) {
  Add("hunter2");
  Add("Pw#7781");
  rt::RemoveSecret("hunter2");
  EXPECT_EQ(rt::MaskSecrets("hunter2 Pw#7781"), "hunter2 <secret>");
}

TEST_F(Secrets, AMaskNeverRevealsOrCompletesASecret) {
  // Secrets that look like parts of the mask: the text is searched as given, never the masks.
  Add("<sec");
  Add("ret>x");
  EXPECT_EQ(rt::MaskSecrets("a<secret>x"), "a<secret><secret>");
  EXPECT_EQ(rt::MaskSecrets("<sec"), "<secret>");
}

TEST_F(Secrets, ThreadsRegisterAndMaskAtOnce) {
  constexpr int threads = 4;
  std::vector<std::string> values;
  for (int t = 0; t < threads; ++t) values.push_back("Hilo#secreto" + std::to_string(t));
  for (const auto& value : values) Add(value);  // for TearDown; registered again below
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        rt::AddSecret(values[static_cast<std::size_t>(t)]);
        EXPECT_EQ(rt::MaskSecrets("x" + values[static_cast<std::size_t>(t)]), "x<secret>");
      }
    });
  }
  for (auto& worker : workers) worker.join();
}

}  // namespace

namespace {

// A text masked twice is masked once, over its own characters: a password that is a letter of the
// mask's word does not mask the mask again; a secret across a mask's edge still masks it all.
TEST_F(Secrets, ATextMaskedTwiceIsMaskedOnce) {
  Add("e");
  Add("****x");
  const std::string once = rt::MaskSecrets("clave e, otra e");
  EXPECT_EQ(once, "clav<secret> <secret>, otra <secret>");
  EXPECT_EQ(rt::MaskSecrets(once), once);
  EXPECT_EQ(rt::MaskSecretsInUtf8(once), once);
  // The error manager's mask reads as a mask too, once registered.
  rt::AddMask("****");
  const std::string managed = rt::MaskSecrets("a e b", "****");
  EXPECT_EQ(managed, "a **** b");
  EXPECT_EQ(rt::MaskSecretsInUtf8(managed), managed);
  // The text's own characters across a mask's edge are a secret's: masked.
  EXPECT_EQ(rt::MaskSecrets("a ****x"), "a <secret>");
}

}  // namespace
