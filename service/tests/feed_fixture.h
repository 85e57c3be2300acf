// Small GTFS feeds written by the tests: a folder of files, or the same files zipped.
#pragma once
#include <map>
#include <string>

namespace qs_test {

using FeedTexts = std::map<std::string, std::string>;  // file name -> content

// A fresh folder under the test temp dir holding `files`; returns its path.
std::string WriteFeedFolder(const std::string& name, const FeedTexts& files);

// The bytes of a zip holding `files` (deflated when `deflate`, else stored).
std::string ZipBytes(const FeedTexts& files, bool deflate);

// Writes `bytes` to a file under the test temp dir; returns its path.
std::string WriteTempFile(const std::string& name, const std::string& bytes);

// A small valid feed: three routes over named stops with a parent station and a transfer.
FeedTexts SmallFeed();

}  // namespace qs_test
