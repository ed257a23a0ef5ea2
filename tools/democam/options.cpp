/*
 * Turns the democam arguments into a TDemoOptions and holds the usage text. ParseDemoOptions reads
 * the arguments in order. Flags set booleans, and the options that take a value consume the next
 * argument and pass it to applyValue, which checks numeric ranges against the limits in the usage
 * text. The first error stops parsing and is returned as text. The one cross-check, that --user
 * and --password come together, runs after the loop.
 */
#include "options.h"

const char kDemoUsage[] =
    "usage: reruvudod-democam [--port N] [--port-file FILE] [--cameras N] [--every SECONDS]\n"
    "                         [--format jpeg|gif|png|bmp] [--size WxH]\n"
    "                         [--user U --password P] [--quiet]\n"
    "       reruvudod-democam --help | --version\n"
    "\n"
    "Plays web cameras over HTTP/1.0 on 127.0.0.1 at /cam1.jpg ... /camN.jpg (the\n"
    "extension follows --format).  Each picture changes every SECONDS (default 5).\n"
    "The first line on stdout is \"listening on 127.0.0.1:PORT\".\n"
    "\n"
    "  --port N         port to listen on; 0 (default) picks a free one\n"
    "  --port-file FILE also write the chosen port to FILE\n"
    "  --cameras N      number of cameras, 1 to 100 (default 1)\n"
    "  --every SECONDS  seconds between picture changes, 1 to 86400 (default 5)\n"
    "  --format F       jpeg (default), gif, png or bmp\n"
    "  --size WxH       picture size, each side 1 to 8192 (default 320x240)\n"
    "  --user U --password P\n"
    "                   require Basic authorisation with these credentials\n"
    "  --quiet          no request log on stderr\n"
    "\n"
    "Misbehaviour per request, in the query (combine with &):\n"
    "  ?slow=MS      body in small pieces, MS milliseconds apart\n"
    "  ?truncate=N   full Content-Length, but only N body bytes, then close\n"
    "  ?type=TEXT    this Content-Type instead\n"
    "  ?empty=1      200 with Content-Length: 0 and no body\n"
    "  ?hang=1       read the request, then never answer nor close\n"
    "  ?nolength=1   no Content-Length (the body ends at close)\n"
    "  ?nolm=1       no Last-Modified\n"
    "  ?status=CODE  that status line and a short text body\n"
    "  ?reset=1      reset the connection after reading the request\n";

namespace {

// The first entry is the default format that ParseDemoOptions sets before reading any argument.
const TDemoFormat kFormats[] = {
    {"jpeg", "jpg", "image/jpeg"},
    {"gif", "gif", "image/gif"},
    {"png", "png", "image/png"},
    {"bmp", "bmp", "image/bmp"},
};

// The bounds are inclusive. On any failure result keeps its old value, so a bad value never
// half-applies.
bool parseInt(const QString& text, int low, int high, int& result) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < low || value > high) return false;
  result = value;
  return true;
}

bool parseSize(const QString& text, QSize& result) {
  // Lower-casing lets "640X480" work as well. "1x2x3" splits into three parts and is rejected.
  const QStringList parts = text.toLower().split('x');
  int width = 0, height = 0;
  if (parts.size() != 2 || !parseInt(parts[0], 1, 8192, width) ||
      !parseInt(parts[1], 1, 8192, height))
    return false;
  result = QSize(width, height);
  return true;
}

const TDemoFormat* findFormat(const QString& name) {
  for (const TDemoFormat& format : kFormats)
    if (name == format.Name) return &format;
  return nullptr;
}

// Applies one option with its value; returns false when the value is bad.
bool applyValue(const QString& option, const QString& value, TDemoOptions& o) {
  // The text options accept any value, even an empty one, and always succeed.
  int number = 0;
  if (option == "--port") {
    if (!parseInt(value, 0, 65535, number)) return false;
    o.Port = quint16(number);
    return true;
  }
  if (option == "--cameras") return parseInt(value, 1, 100, o.Cameras);
  if (option == "--every") return parseInt(value, 1, 86400, o.EverySeconds);
  if (option == "--format") return (o.Format = findFormat(value)) != nullptr;
  if (option == "--size") return parseSize(value, o.Size);
  if (option == "--port-file") o.PortFile = value;
  if (option == "--user") o.User = value;
  if (option == "--password") o.Password = value;
  return true;
}

bool takesValue(const QString& option) {
  static const QStringList kValueOptions = {"--port", "--port-file", "--cameras", "--every",
                                            "--format", "--size",      "--user",    "--password"};
  return kValueOptions.contains(option);
}

}  // namespace

QString ParseDemoOptions(const QStringList& args, TDemoOptions& o) {
  // Set before the loop, so a later --format replaces it.
  o.Format = &kFormats[0];
  bool userGiven = false, passwordGiven = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& option = args[i];
    if (option == "--help" || option == "-h") {
      o.Help = true;
    } else if (option == "--version") {
      o.Version = true;
    } else if (option == "--quiet") {
      o.Quiet = true;
    } else if (takesValue(option)) {
      // The next argument is taken as the value even when it looks like an option: "--user
      // --quiet" makes "--quiet" the user name.
      if (i + 1 >= args.size()) return option + " needs a value";
      const QString& value = args[++i];
      if (!applyValue(option, value, o)) return option + ": bad value \"" + value + "\"";
      // A repeated option is applied each time and the last value wins. These flags only record
      // that the option was seen.
      userGiven |= option == "--user";
      passwordGiven |= option == "--password";
    } else {
      return "unknown option " + option;
    }
  }
  // Exactly one of the two given is an error. When neither is given, authorisation stays off.
  if (userGiven != passwordGiven) return "--user and --password go together";
  o.RequireAuth = userGiven;
  return {};
}
