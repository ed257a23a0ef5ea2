// What `cmake --install` and `cpack -G DEB` make of this build tree: files in
// the places the desktop, systemd and the help window look, help links that
// lead somewhere, a package whose Depends line names every library its
// programs link, and programs that start from the unpacked package.
//
// The tests package the tree they were built in ($RV_BUILD_DIR) and never
// build anything themselves.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "support/testutil.h"

namespace {

using rvtest::Have;
using rvtest::RunOk;

const char* const kPrograms[] = {"reruvudod", "reruvudod-collect", "reruvudod-fetch", "reruvudod-picture",
                                 "reruvudod-democam"};

const char kMetainfo[] = "org.vizuvoz_ozuzazi.reruvudod.metainfo.xml";

// The pages the help window's topic table opens.
const char* const kHelpPages[] = {"index.html",       "main-windows.html", "web-cams.html",    "view-edit-images.html",
                                  "site-editor.html", "site-files.html",   "preferences.html", "collector.html"};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

std::string BuildDir() { return qEnvironmentVariable("RV_BUILD_DIR").toStdString(); }

// The source tree this build tree was configured from.
std::string SourceDir() {
  const QString cache = QString::fromUtf8(rvtest::ReadFile(BuildDir() + "/CMakeCache.txt"));
  const QRegularExpression line(QStringLiteral("^Reruvudod_SOURCE_DIR:STATIC=(.*)$"),
                                QRegularExpression::MultilineOption);
  return line.match(cache).captured(1).toStdString();
}

// The programs this tree built; the desktop program may not be there yet.
std::vector<std::string> BuiltPrograms() {
  std::vector<std::string> built;
  for (const char* program : kPrograms)
    if (Exists(rvtest::BinDir() + "/" + program)) built.push_back(program);
  return built;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

class InstallTest : public testing::Test {
 protected:
  void SetUp() override {
    if (BuildDir().empty()) GTEST_SKIP() << "RV_BUILD_DIR is not set";
    prefix = dir.file("usr");
    RunOk("cmake --install " + Quote(BuildDir()) + " --prefix " + Quote(prefix) + " 2>&1");
  }
  std::string Installed(const std::string& relative) const { return prefix + "/" + relative; }

  rvtest::TempDir dir;
  std::string prefix;
};

TEST_F(InstallTest, PutsEveryFileWhereItIsLookedFor) {
  std::vector<std::string> expected = {
      "share/applications/reruvudod.desktop",
      "share/icons/hicolor/scalable/apps/reruvudod.svg",
      "share/icons/hicolor/48x48/apps/reruvudod.png",
      "share/metainfo/" + std::string(kMetainfo),
      "lib/systemd/user/reruvudod-collect.service",
  };
  for (const char* page : kHelpPages) expected.push_back(std::string("share/reruvudod/help/") + page);
  const bool manPages = Exists(BuildDir() + "/man/reruvudod-collect.1");
  for (const std::string& program : BuiltPrograms()) {
    expected.push_back("bin/" + program);
    // bash-completion looks a completion up by the program's name.
    expected.push_back("share/bash-completion/completions/" + program);
    if (manPages) expected.push_back("share/man/man1/" + program + ".1.gz");
  }
  ASSERT_FALSE(SourceDir().empty()) << "no source directory in " << BuildDir() << "/CMakeCache.txt";
  if (Exists(SourceDir() + "/data/DefaultCams.ini")) expected.push_back("share/reruvudod/data/DefaultCams.ini");
  // The desktop program looks for its translations at ../share/reruvudod/translations.
  const std::vector<std::string> built = BuiltPrograms();
  if (std::find(built.begin(), built.end(), "reruvudod") != built.end())
    expected.push_back("share/reruvudod/translations/reruvudod_de.qm");
  for (const std::string& file : expected) EXPECT_TRUE(Exists(Installed(file))) << file;
  for (const std::string& program : BuiltPrograms())
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Installed("bin/" + program))).isExecutable()) << program;
  // The help window looks for its pages at ../share/reruvudod/help from the program.
  EXPECT_TRUE(Exists(Installed("bin/../share/reruvudod/help/index.html")));
}

TEST_F(InstallTest, DesktopEntryAndUserUnitNameInstalledFiles) {
  const std::string desktop = Installed("share/applications/reruvudod.desktop");
  if (Have("desktop-file-validate")) {
    std::string out;
    EXPECT_EQ(rvtest::Run("desktop-file-validate " + Quote(desktop) + " 2>&1", &out), 0) << out;
    EXPECT_EQ(out, "");
  }
  const QString entry = QString::fromUtf8(rvtest::ReadFile(desktop));
  EXPECT_TRUE(entry.contains(QRegularExpression("^Exec=reruvudod$", QRegularExpression::MultilineOption)))
      << entry.toStdString();
  EXPECT_TRUE(entry.contains(QRegularExpression("^Icon=reruvudod$", QRegularExpression::MultilineOption)));

  // Software centres: the metainfo names this desktop entry, the icon is in
  // every size the theme asks for, and the validator has nothing to say.
  const std::string metainfo = Installed("share/metainfo/" + std::string(kMetainfo));
  EXPECT_TRUE(QString::fromUtf8(rvtest::ReadFile(metainfo))
                  .contains(QStringLiteral("<launchable type=\"desktop-id\">reruvudod.desktop</launchable>")));
  if (Have("appstreamcli")) {
    std::string out;
    EXPECT_EQ(rvtest::Run("appstreamcli validate --pedantic --no-net --no-color " + Quote(metainfo) + " 2>&1", &out), 0)
        << out;
    EXPECT_EQ(out.find("P:"), std::string::npos) << out;
  }

  const std::string unitFile = Installed("lib/systemd/user/reruvudod-collect.service");
  const QString unit = QString::fromUtf8(rvtest::ReadFile(unitFile));
  const QString collector = QString::fromStdString(Installed("bin/reruvudod-collect"));
  EXPECT_TRUE(unit.contains("\nExecStart=" + collector + " auto\n")) << unit.toStdString();
  EXPECT_TRUE(unit.contains("\nRestart=on-failure\n"));
  if (Have("systemd-analyze")) {
    // Checks the syntax and that the program it starts is there.
    std::string out;
    rvtest::TempDir runtime;
    rvtest::Run(
        "XDG_RUNTIME_DIR=" + Quote(runtime.path()) + " systemd-analyze verify --user " + Quote(unitFile) + " 2>&1",
        &out);
    EXPECT_EQ(out.find("reruvudod-collect"), std::string::npos) << out;
    // The walls around the collector: exposure at most 2.5 of 10 (9.6
    // without them).  The user manager's own analysis needs a session bus,
    // the offline one does not; it scores the unit as a system unit.
    out.clear();
    EXPECT_EQ(rvtest::Run("systemd-analyze security --offline=true --threshold=25 " + Quote(unitFile) + " 2>&1", &out), 0)
        << out;
  }
  for (const char* setting : {"\nNoNewPrivileges=yes\n", "\nProtectSystem=strict\n", "\nProtectHome=read-only\n",
                              "\nPrivateTmp=yes\n", "\nPrivateUsers=yes\n", "\nReadWritePaths=-%h/.config/Reruvudod "})
    EXPECT_TRUE(unit.contains(setting)) << setting;
}

// A help page that links to a missing page or anchor shows the user an empty
// window.
TEST_F(InstallTest, HelpLinksLeadToInstalledPagesAndAnchors) {
  const QString help = QString::fromStdString(Installed("share/reruvudod/help"));
  const QRegularExpression href(QStringLiteral("href\\s*=\\s*\"([^\"]*)\""));
  const QRegularExpression anchor(QStringLiteral("\\b(?:name|id)\\s*=\\s*\"([^\"]*)\""));
  auto anchorsOf = [&](const QString& file) {
    std::set<QString> names;
    const QString text = QString::fromUtf8(rvtest::ReadFile(file.toStdString()));
    for (const auto& m : anchor.globalMatch(text)) names.insert(m.captured(1));
    return names;
  };
  int links = 0;
  for (QDirIterator it(help, {QStringLiteral("*.html")}); it.hasNext();) {
    const QString page = it.next();
    const QString text = QString::fromUtf8(rvtest::ReadFile(page.toStdString()));
    EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << page.toStdString();
    for (const auto& m : href.globalMatch(text)) {
      const QString link = m.captured(1);
      if (link.startsWith(QStringLiteral("http://")) || link.startsWith(QStringLiteral("https://")) ||
          link.startsWith(QStringLiteral("mailto:")))
        continue;
      ++links;
      const QString file = link.section(u'#', 0, 0);
      const QString target = file.isEmpty() ? page : help + u'/' + file;
      SCOPED_TRACE(QFileInfo(page).fileName().toStdString() + " -> " + link.toStdString());
      ASSERT_TRUE(QFileInfo::exists(target));
      const QString name = link.section(u'#', 1);
      if (!name.isEmpty()) {
        EXPECT_TRUE(anchorsOf(target).count(name));
      }
    }
  }
  EXPECT_GT(links, 0);
}

// The package's Depends line against the libraries its programs name: each
// library's Debian package must be there, or the programs fail to start on a
// machine that installed the package alone.
std::set<std::string> DependsPackages(const std::string& depends) {
  std::set<std::string> names;
  static const QRegularExpression name(QStringLiteral("(?:^|[,|])\\s*([a-z0-9][a-z0-9+.-]*)"));
  for (const auto& m : name.globalMatch(QString::fromStdString(depends))) names.insert(m.captured(1).toStdString());
  return names;
}

// Soname -> owning package of every library the programs need directly.
std::map<std::string, std::string> NeededPackages(const std::vector<std::string>& programs) {
  std::set<std::string> needed;
  std::map<std::string, std::string> paths;  // soname -> resolved path
  for (const std::string& program : programs) {
    for (const std::string& line : Lines(RunOk("readelf -d " + Quote(program)))) {
      const auto open = line.find("Shared library: [");
      if (open != std::string::npos) needed.insert(line.substr(open + 17, line.find(']', open) - open - 17));
    }
    for (const std::string& line : Lines(RunOk("ldd " + Quote(program)))) {
      // "soname => path (address)", or "path (address)" for the loader.
      std::istringstream words(line);
      std::string soname, arrow, path;
      if (!(words >> soname >> arrow)) continue;
      if (arrow == "=>" && words >> path)
        paths[soname] = path;
      else if (soname.front() == '/')
        paths[soname.substr(soname.rfind('/') + 1)] = soname;
    }
  }
  // dpkg knows a library under /lib or /usr/lib, whichever its package ships.
  std::string query;
  for (const std::string& soname : needed) {
    std::string path = paths[soname];
    if (path.empty()) continue;
    const std::string other = path.rfind("/usr/", 0) == 0 ? path.substr(4) : "/usr" + path;
    query += " " + Quote(path) + " " + Quote(other);
  }
  std::string owners;
  rvtest::Run("dpkg -S" + query + " 2>/dev/null", &owners);
  std::map<std::string, std::string> result;
  for (const std::string& soname : needed) result[soname];
  for (const std::string& line : Lines(owners)) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string package = line.substr(0, line.find(':'));
    const std::string soname = line.substr(line.rfind('/') + 1);
    if (result.count(soname)) result[soname] = package;
  }
  return result;
}

// The package of this tree, made once for all the tests below (cpack takes
// a while): its path, empty when it cannot be made here.
class PackageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (BuildDir().empty()) return;
    for (const char* tool : {"cpack", "dpkg-shlibdeps", "dpkg-deb", "readelf"})
      if (!Have(tool)) return;
    packageDir = new rvtest::TempDir;
    RunOk("cd " + Quote(BuildDir()) + " && cpack -G DEB -B " + Quote(packageDir->path()) + " 2>&1");
    rvtest::Run("ls " + Quote(packageDir->path()) + "/*.deb", &deb);
    deb = deb.substr(0, deb.find('\n'));
  }
  static void TearDownTestSuite() {
    delete packageDir;
    packageDir = nullptr;
  }
  void SetUp() override {
    if (!packageDir) GTEST_SKIP() << "RV_BUILD_DIR is not set, or cpack, dpkg-dev or readelf is missing";
    ASSERT_FALSE(deb.empty()) << "cpack made no package";
  }

  static rvtest::TempDir* packageDir;
  static std::string deb;
};
rvtest::TempDir* PackageTest::packageDir = nullptr;
std::string PackageTest::deb;

// Debian's checks: no error and no warning (overrides carry their reasons).
TEST_F(PackageTest, LintianFindsNothingToWarnAbout) {
  if (!Have("lintian")) GTEST_SKIP() << "lintian is not installed";
  std::string out;
  rvtest::Run("lintian --no-tag-display-limit " + Quote(deb) + " 2>&1", &out);
  for (const std::string& line : Lines(out)) EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
  // Every Debian package carries these.
  const std::string contents = RunOk("dpkg-deb -c " + Quote(deb));
  for (const char* file : {"./usr/share/doc/reruvudod/copyright", "./usr/share/doc/reruvudod/changelog.gz",
                           "./usr/share/man/man1/reruvudod-collect.1.gz"})
    EXPECT_NE(contents.find(file), std::string::npos) << file;
}

// dpkg installs the package and removes it again without leaving a file
// behind.  It works on a root of its own (its own database too), so the
// machine's packages stay as they are and tests running side by side never
// wait for each other's dpkg lock.
TEST_F(PackageTest, InstallsAndRemovesCleanly) {
  rvtest::TempDir dir;
  const std::string root = dir.file("root");
  const std::string admin = root + "/var/lib/dpkg";
  RunOk("mkdir -p " + Quote(admin + "/info") + " " + Quote(admin + "/updates") + " && touch " +
        Quote(admin + "/status"));
  // The libraries it depends on live in the machine's database, not in this
  // one; the maintainer scripts run outside the root, which has no shell.
  const std::string dpkg = "dpkg --root=" + Quote(root) + " --force-depends --force-script-chrootless ";
  RunOk(dpkg + "-i " + Quote(deb) + " 2>&1");
  EXPECT_EQ(RunOk("dpkg-query --admindir=" + Quote(admin) + " -W -f '${Status}' reruvudod"), "install ok installed");
  for (const std::string& program : BuiltPrograms())
    EXPECT_TRUE(QFileInfo(QString::fromStdString(root + "/usr/bin/" + program)).isExecutable()) << program;
  const std::string collect = "env HOME=" + Quote(dir.path()) + " RERUVUDOD_STORE=" + Quote(dir.file("store.sqlite")) +
                              " " + Quote(root + "/usr/bin/reruvudod-collect");
  EXPECT_EQ(RunOk(collect + " --version"), "reruvudod-collect " + RunOk("dpkg-deb -f " + Quote(deb) + " Version"));

  RunOk(dpkg + "-r reruvudod 2>&1");
  std::string status;
  rvtest::Run("dpkg-query --admindir=" + Quote(admin) + " -W -f '${Status}' reruvudod 2>/dev/null", &status);
  EXPECT_NE(status, "install ok installed");
  // Nothing of the package is left outside dpkg's own database.
  EXPECT_EQ(RunOk("cd " + Quote(root) + " && find . -path ./var -prune -o ! -type d -print"), "");
}

TEST_F(PackageTest, UnpackedPackageRunsAndDependsOnWhatItLinks) {
  rvtest::TempDir dir;
  const std::string root = dir.file("root");
  RunOk("dpkg -x " + Quote(deb) + " " + Quote(root));

  std::vector<std::string> programs;
  for (const std::string& program : BuiltPrograms()) {
    const std::string unpacked = root + "/usr/bin/" + program;
    EXPECT_TRUE(Exists(unpacked)) << program;
    if (Exists(unpacked)) programs.push_back(unpacked);
  }
  for (const char* page : kHelpPages) EXPECT_TRUE(Exists(root + "/usr/share/reruvudod/help/" + page)) << page;
  if (Exists(root + "/usr/bin/reruvudod"))
    EXPECT_TRUE(Exists(root + "/usr/share/reruvudod/translations/reruvudod_de.qm"));
  // The package installs under /usr whatever prefix the tree was configured with.
  const QByteArray unit = rvtest::ReadFile(root + "/usr/lib/systemd/user/reruvudod-collect.service");
  EXPECT_TRUE(unit.contains("\nExecStart=/usr/bin/reruvudod-collect auto\n")) << unit.toStdString();

  const std::string depends = RunOk("dpkg-deb -f " + Quote(deb) + " Depends");
  const std::set<std::string> listed = DependsPackages(depends);
  const std::map<std::string, std::string> needed = NeededPackages(programs);
  for (const auto& [soname, package] : needed) {
    SCOPED_TRACE(soname);
    ASSERT_FALSE(package.empty()) << "no Debian package owns it";
    EXPECT_TRUE(listed.count(package)) << package << " missing from Depends: " << depends;
  }
  // The libraries every build links, named so a broken lookup above cannot
  // pass for an empty list.
  for (const char* package :
       {"libqt6core6", "libqt6gui6", "libjpeg62-turbo", "libpng16-16", "libsqlite3-0", "libcanberra0"})
    EXPECT_TRUE(listed.count(package)) << package << " missing from Depends: " << depends;

  // The collector from the package, on a private store.
  const std::string env = "env HOME=" + Quote(dir.path()) + " XDG_CONFIG_HOME=" + Quote(dir.file("config")) +
                          " RERUVUDOD_STORE=" + Quote(dir.file("store.sqlite")) + " ";
  const std::string collect = env + Quote(root + "/usr/bin/reruvudod-collect") + " ";
  rvtest::WriteFile(dir.file("sites.ini"),
                    "[Packaged Cam]\r\nSiteTitle_Text=Packaged Cam\r\n"
                    "ImageURL_Text=http://127.0.0.1:9/cam.jpg\r\n\r\n");
  RunOk(collect + "import " + Quote(dir.file("sites.ini")) + " 2>&1");
  EXPECT_EQ(RunOk(collect + "list"), "1 Packaged Cam\n");
  const std::string defaults = root + "/usr/share/reruvudod/data/DefaultCams.ini";
  if (Exists(defaults)) {
    RunOk(collect + "import " + Quote(defaults) + " 2>&1");
    EXPECT_GT(Lines(RunOk(collect + "list")).size(), 1u) << "the default site file holds no site";
  }

  const std::string desktopProgram = root + "/usr/bin/reruvudod";
  if (Exists(desktopProgram)) {
    const std::string version = RunOk("dpkg-deb -f " + Quote(deb) + " Version");
    std::string out;
    EXPECT_EQ(
        rvtest::Run(env + "QT_QPA_PLATFORM=offscreen timeout 30 " + Quote(desktopProgram) + " --version 2>&1", &out), 0)
        << out;
    EXPECT_NE(out.find(version.substr(0, version.find('\n'))), std::string::npos) << out;
  }
}

}  // namespace
