// A store with three sites and a few days of pictures, a gallery serving it
// on a free loopback port, and a small HTTP client that sends paths as they
// are written (no clean-up of "..", no re-encoding).
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "common/datetime.h"
#include "gallery/galleryserver.h"
#include "pictures/fileformat.h"
#include "pictures/pixelgraphic.h"
#include "prefs/preferences.h"
#include "sites/sitestore.h"
#include "store/keystore.h"
#include "store/picturerecord.h"
#include "support/testutil.h"

namespace gallerytest {

using rvtest::TempDir;

// Status stays 0 unless libcurl completes the exchange, for example when nothing listens, and the
// tests read 0 as "no answer".
struct TAnswer {
  long Status = 0;
  std::map<std::string, std::string> Headers;  // names in lower case, the last of each
  std::string Body;
  std::string Header(const std::string& name) const {
    const auto it = Headers.find(name);
    return it == Headers.end() ? std::string() : it->second;
  }
};

// FromHost binds the client's side of the connection to that address, which lets a test act as a
// second client from 127.0.0.2.
struct TAsk {
  std::string Method = "GET";
  std::vector<std::string> Headers;
  std::string Body;       // POSTed when set
  std::string CaFile;     // https
  std::string FromHost;   // the client's own address
};

// Appends each chunk to the string given as WRITEDATA; returning the full size tells libcurl the
// chunk was taken, and a smaller count would abort the transfer.
inline size_t CollectBody(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// libcurl calls this once per header line, including the status line and the closing blank line,
// which have no colon and are skipped. For "Set-Cookie: a=b\r\n" the map gets "set-cookie" →
// "a=b", replacing any earlier value under that name.
inline size_t CollectHeader(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = char(tolower(c));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * n;
}

// PATH_AS_IS keeps "/../" segments exactly as written, so it is the server's own checks that get
// tested. Redirects are not followed, so a 303 and its Location header reach the test.
inline TAnswer Fetch(const std::string& url, const TAsk& ask = {}) {
  TAnswer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.Headers);
  curl_slist* headers = nullptr;
  for (const std::string& h : ask.Headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (ask.Method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // POSTFIELDS keeps only the pointer, and ask.Body outlives curl_easy_perform because ask is
    // held by reference for the whole call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ask.Body.c_str());
  } else if (ask.Method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (ask.Method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, ask.Method.c_str());
  }
  if (!ask.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ask.CaFile.c_str());
  if (!ask.FromHost.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, ask.FromHost.c_str());
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// Each search restarts one character after the last hit, so overlapping hits count: "aa" occurs 3
// times in "aaaa".
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Noon on 2026-12-01 plus `days` and `minutes`.
inline TDateTime At(int days, int minutes = 0) { return EncodeDate(2026, 12, 1) + 0.5 + days + minutes / 1440.0; }

// Members are built in declaration order: the temporary directory, then the store file inside it,
// the key store on that file, and the preferences and picture record on the key store.
struct GalleryStore {
  TempDir dir;
  QString root = QString::fromStdString(dir.path());
  QString storeFile = root + "/store.sqlite";
  TKeyStore keys{storeFile};
  TPreferences prefs{&keys};
  TPictureRecord record{keys};
  QString Harbour = "Harbour", Pier = "Pier", Hostile = "\"'><script>alert(1)";

  GalleryStore() {
    PGInitialize();
    // adUseSiteDir makes each site's FileSaveDir below count as stored, and the preferences are
    // saved before the site store is built on them.
    prefs.AutoDir = adUseSiteDir;
    prefs.Save();
    TSiteStore sites(prefs, &keys);
    for (const QString& title : {Harbour, Pier, Hostile}) {
      SiteRecord site;
      sites.AccSiteFull('C', title, site);
      site.SiteTitle = title;
      site.FileSaveDir = SiteDir(title);
      sites.WriteSite(title, site);
      QDir().mkpath(site.FileSaveDir);
    }
  }
  // Directory names are fixed per title, so no title character reaches the file system; every
  // title other than Harbour and Pier maps to "hostile".
  QString SiteDir(const QString& title) const {
    return root + "/pics/" + (title == Harbour ? "harbour" : title == Pier ? "pier" : "hostile");
  }

  // A real JPEG file in the site's directory, recorded as saved at `saved`.
  TPictureEntry Picture(const QString& site, const QString& name, TDateTime saved, int width = 640) {
    TPixelGraphic picture;
    picture.SetSize(width, width * 3 / 4, pf24Bit);
    // The fill colour varies with `saved`, so pictures saved at different times usually differ.
    picture.Fill(0x3060a0 + int(saved * 1000) % 200);
    const QString file = SiteDir(site) + "/" + name;
    picture.SaveToFile(file);
    return Record(site, file, saved, width);
  }
  // Records a row without writing a file, so a test can point a row at a symlink, at another
  // site's file or at a missing file; Bytes is whatever size QFileInfo reports for it.
  TPictureEntry Record(const QString& site, const QString& file, TDateTime saved, int width = 640) {
    TPictureEntry e;
    e.Site = site;
    e.File = file;
    e.Saved = saved;
    e.Bytes = QFileInfo(file).size();
    e.Width = width;
    e.Height = width * 3 / 4;
    e.Id = record.Add(e);
    return e;
  }
};

// The gallery on 127.0.0.1 with a free port.
struct Serving {
  TGalleryServer server;
  std::string base;  // "http://127.0.0.1:PORT"
  QString error;

  explicit Serving(TGalleryConfig config) {
    error = server.Start(config);
    // Port() gives the port actually bound when the config asked for port 0; on failure base stays
    // empty and error holds the reason.
    if (error.isEmpty()) base = "http://127.0.0.1:" + std::to_string(server.Port());
  }
};

inline TGalleryConfig Config(const GalleryStore& store, const QString& listen = "127.0.0.1:0") {
  TGalleryConfig c;
  c.StoreFile = store.storeFile;
  c.Listen = listen;
  // Thumbnails are cached here, and the tests count the files in it to see that a thumbnail is
  // made only once.
  c.CacheDir = store.root + "/cache";
  return c;
}

}  // namespace gallerytest
