// The dialog's command-line presets.
#include "src/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ParseResult parse(std::vector<const char*> args, Options& out, std::string* err = nullptr) {
  std::vector<char*> argv{const_cast<char*>("quillimar")};
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  testing::internal::CaptureStderr();
  ParseResult r = parseOptions(static_cast<int>(argv.size()), argv.data(), out);
  std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return r;
}

TEST(DialogOptions, PresetsAndSkippingTheDialog) {
  Options o;
  ASSERT_EQ(parse({}, o), ParseResult::Run);
  EXPECT_EQ(o.modeIndex, -1);
  EXPECT_FALSE(o.fullScreenGiven || o.force16 || o.noDialog);

  const std::pair<const char*, int> modes[] = {{"320x200", 0}, {"640x480", 1}, {"800x600", 2}};
  for (auto [text, index] : modes) {
    Options m;
    ASSERT_EQ(parse({"--mode", text}, m), ParseResult::Run);
    EXPECT_EQ(m.modeIndex, index) << text;
    EXPECT_FALSE(m.noDialog);
  }

  // Any other size from 320x200 up, and the desktop's.
  const struct {
    const char* text;
    int w, h;
    bool desktop;
  } others[] = {{"1024x768", 1024, 768, false}, {"1920x1080", 1920, 1080, false}, {"320x201", 320, 201, false},
                {"8192x8192", 8192, 8192, false}, {"desktop", 0, 0, true}};
  for (const auto& m : others) {
    Options o2;
    ASSERT_EQ(parse({"--mode", m.text}, o2), ParseResult::Run) << m.text;
    EXPECT_EQ(o2.modeIndex, -1) << m.text;
    EXPECT_EQ(o2.modeWidth, m.w) << m.text;
    EXPECT_EQ(o2.modeHeight, m.h) << m.text;
    EXPECT_EQ(o2.modeDesktop, m.desktop) << m.text;
  }

  Options w;
  ASSERT_EQ(parse({"--fullscreen", "--16bpp", "--window", "--no-dialog"}, w), ParseResult::Run);
  EXPECT_TRUE(w.fullScreenGiven);
  EXPECT_FALSE(w.fullScreen);
  EXPECT_TRUE(w.force16);
  EXPECT_TRUE(w.noDialog);
  EXPECT_FALSE(w.headless);

  Options h;
  ASSERT_EQ(parse({"--headless"}, h), ParseResult::Run);
  EXPECT_TRUE(h.noDialog);
}

TEST(DialogOptions, BadModeIsOneLineAndTheUsage) {
  for (const char* bad : {"319x200", "320x199", "8193x600", "640X480", "640x480 ", "", "x", "320x200x32",
                          "-640x480", "640x+480", "Desktop", "123456x200"}) {
    Options o;
    std::string err;
    EXPECT_EQ(parse({"--mode", bad}, o, &err), ParseResult::ExitUsage) << "'" << bad << "'";
    const size_t eol = err.find('\n');
    ASSERT_NE(eol, std::string::npos);
    EXPECT_EQ(err.rfind("quillimar: bad value for --mode: '", 0), 0u) << err;
    EXPECT_EQ(err.compare(eol + 1, std::string::npos, usageText()), 0) << err;
  }
  Options o;
  std::string err;
  EXPECT_EQ(parse({"--window", "--mode"}, o, &err), ParseResult::ExitUsage);
  EXPECT_EQ(err.rfind("quillimar: --mode needs a value\nusage:", 0), 0u) << err;
}

TEST(DialogOptions, UsageNamesThePresets) {
  const std::string usage = usageText();
  for (const char* name : {"--mode WxH", "--window", "--fullscreen", "--16bpp", "--no-dialog"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(DialogOptions, StartPart) {
  const std::pair<const char*, ShowPart> parts[] = {
      {"lights", ShowPart::Lights},   {"waves", ShowPart::Waves},   {"planet", ShowPart::Planet},
      {"translucent", ShowPart::Translucent}, {"mirror", ShowPart::Mirror}, {"scene", ShowPart::Scene},
      {"tunnel", ShowPart::Tunnel},   {"credits", ShowPart::Credits}};
  for (auto [name, part] : parts) {
    Options o;
    ASSERT_EQ(parse({"--part", name}, o), ParseResult::Run) << name;
    EXPECT_EQ(o.startPart, part) << name;
    EXPECT_EQ(partStart(part).part, part);
  }
  Options d;
  ASSERT_EQ(parse({}, d), ParseResult::Run);
  EXPECT_EQ(d.startPart, ShowPart::Lights);
  std::string err;
  Options bad;
  EXPECT_EQ(parse({"--part", "picture"}, bad, &err), ParseResult::ExitUsage);  // a group, not a part
  EXPECT_NE(err.find("unknown part 'picture'"), std::string::npos);
}

}  // namespace

namespace {

// Injected keys come out sorted by time; "close" and "frame" are requests, not key codes.
TEST(DialogOptions, KeyListNamesAndOrder) {
  std::vector<KeyPress> keys;
  ASSERT_TRUE(parseKeyList("300:frame,100:escape,200:close,50:s,100:space", keys));
  const std::vector<std::pair<uint32_t, int>> want = {{50, 's'}, {100, 27}, {100, 32}, {200, -1}, {300, KEY_FRAME}};
  ASSERT_EQ(keys.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(keys[i].timeMs, want[i].first) << i;
    EXPECT_EQ(keys[i].key, want[i].second) << i;
  }
  EXPECT_FALSE(parseKeyList("100:frames", keys));
}

// Names are taken in any case; a capital letter is its key, as SDL names keys by lower case.
TEST(DialogOptions, KeyNamesInAnyCase) {
  const std::pair<const char*, int> names[] = {
      {"14000:Escape", 27}, {"1:ESC", 27}, {"1:Enter", 13}, {"1:RETURN", 13}, {"1:Space", 32},
      {"1:Close", -1},      {"1:FRAME", KEY_FRAME}, {"1:S", 's'}, {"1:q", 'q'}, {"1:7", '7'}};
  for (auto [text, key] : names) {
    std::vector<KeyPress> keys;
    ASSERT_TRUE(parseKeyList(text, keys)) << text;
    ASSERT_EQ(keys.size(), 1u) << text;
    EXPECT_EQ(keys[0].key, key) << text;
  }
  std::vector<KeyPress> keys;
  EXPECT_FALSE(parseKeyList("1:Escapee", keys));
  EXPECT_FALSE(parseKeyList("1:\xC4", keys));  // not a letter of ours in any case
}

// A bad argument is echoed on one line: a terminal control sequence in it cannot act.
TEST(DialogOptions, EchoedArgumentsHaveControlsEscaped) {
  Options o;
  std::string err;
  EXPECT_EQ(parse({"--seed", "1\n2\x1b[2J\t"}, o, &err), ParseResult::ExitUsage);
  EXPECT_EQ(err.rfind("quillimar: bad value for --seed: '1\\n2\\x1B[2J\\t'\nusage:", 0), 0u) << err;
  EXPECT_EQ(parse({"--part", "sc\xC2\x9B" "ene"}, o, &err), ParseResult::ExitUsage);  // a C1 CSI in UTF-8
  EXPECT_EQ(err.rfind("quillimar: unknown part 'sc\\xC2\\x9Bene'", 0), 0u) << err;
  EXPECT_EQ(parse({"--bogus\x07"}, o, &err), ParseResult::ExitUsage);
  EXPECT_EQ(err.rfind("quillimar: unknown option '--bogus\\x07'\nusage:", 0), 0u) << err;
}

TEST(DialogOptions, NoSound) {
  Options o;
  ASSERT_EQ(parse({"--no-sound"}, o), ParseResult::Run);
  EXPECT_TRUE(o.noSound);
  EXPECT_FALSE(o.headless || o.virtualTime || o.noDialog);  // real time, the dialog as usual
  EXPECT_NE(std::string(usageText()).find("--no-sound"), std::string::npos);
}

// The sound file puts the clock in virtual time and nothing else: the window and the dialog
// stay as they are.
TEST(DialogOptions, SoundFile) {
  Options o;
  ASSERT_EQ(parse({"--wav", "show.wav", "--part", "scene"}, o), ParseResult::Run);
  EXPECT_EQ(o.wavPath, "show.wav");
  EXPECT_TRUE(o.virtualTime);
  EXPECT_FALSE(o.headless || o.noDialog);
  EXPECT_EQ(o.startPart, ShowPart::Scene);
}

// A lossless capture keeps 320x200 unless a size is given; it takes any 4:3 size, the video
// only an even one (its 4:2:0 colour), whatever the order of the options; the capture's options
// need --capture.
TEST(DialogOptions, CaptureFlags) {
  Options o;
  ASSERT_EQ(parse({"--capture", "x.mkv", "--lossless", "--quiet"}, o), ParseResult::Run);
  EXPECT_TRUE(o.captureLossless && o.quiet && o.headless);
  EXPECT_FALSE(o.captureSizeGiven);
  Options s;
  ASSERT_EQ(parse({"--size", "324x243", "--capture", "x.mkv", "--lossless"}, s), ParseResult::Run);
  EXPECT_TRUE(s.captureSizeGiven);
  EXPECT_EQ(s.captureWidth, 324);
  EXPECT_EQ(s.captureHeight, 243);
  const std::vector<std::vector<const char*>> refused = {
      {"--capture", "x.mkv", "--lossless", "--size", "320x200"},  // not 4:3
      {"--capture", "x.mkv", "--size", "324x243"},                // odd, for the video
      {"--lossless", "--size", "640x480"},                        // no --capture
      {"--quiet"},
      {"--fps", "30"},
      {"--capture", "x.mp4", "--lossless"},  // no room for FFV1 and FLAC
  };
  for (const auto& args : refused) {
    Options bad;
    EXPECT_EQ(parse(args, bad), ParseResult::ExitUsage) << args.front() << " (" << args.size() << " arguments)";
  }
}

}  // namespace
