#include "install/registration/ini_text.h"

#include <gtest/gtest.h>



namespace {

TEST(IniTextTest, EditsLikeTheProfileStringCall) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    // Section and key match in any letter case; the header keeps its spelling while the key line
    // is written anew. A new key goes before the blank line that closes its section. In the row
    // that mixes line ends, \r\n replaces the lone \n.
    const char* after;
  } cases[] = {
      {"", "info", "setup", "[info]\nsetup=v\n"},
      {"[info]\nsetup=old\n", "info", "setup", "[info]\nsetup=v\n"},
      {"[INFO]\n SETUP = old\nx=1\n", "info", "setup", "[INFO]\nsetup=v\nx=1\n"},
      {"[info]\na=1\n\n[other]\nb=2\n", "info", "setup", "[info]\na=1\nsetup=v\n\n[other]\nb=2\n"},
      {"[other]\nsetup=keep\n", "info", "setup", "[other]\nsetup=keep\n[info]\nsetup=v\n"},
      {"; note\n[info]\r\nx=1\r\n", "info", "setup", "; note\r\n[info]\r\nx=1\r\nsetup=v\r\n"},
      {"\xEF\xBB\xBF[info]\nsetup=old", "info", "setup", "\xEF\xBB\xBF[info]\nsetup=v\n"},
      {"[info]\n;setup=comment\n", "info", "setup", "[info]\n;setup=comment\nsetup=v\n"},
      // Stray carriage returns before the end: no "\r\n" appears in a "\n" file.
      {"[info]\r\r", "info", "setup", "[info]\nsetup=v\n"},
      {"[info]\r\r\nx=1\r\n", "info", "setup", "[info]\r\nx=1\r\nsetup=v\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetIniValue(c.before, c.section, c.key, "v"), c.after) << c.before;
    // Setting the same value again changes nothing.
    EXPECT_EQ(SetIniValue(c.after, c.section, c.key, "v"), c.after) << c.before;
  }
}

}  // namespace
