// Where an image is written before it is complete. Nothing is ever written under a target's
// final name: a single-file image is written to "<target>.pelvor-partial-<pid>", the parts of
// a spanned image into a folder of that name, and renamed into place once complete. What a
// killed writer left is recognised by the name and removed by the next writer of the same
// target once its process is gone.
#pragma once

#include <filesystem>
#include <string>

namespace pelvor {

// The partial file (or folder) of this process for Target.
std::filesystem::path PartialPathFor(const std::filesystem::path& Target);

// Removes the partial files and folders of Target left by processes that no longer run.
void RemoveAbandonedPartials(const std::filesystem::path& Target);

// Moves the parts of a spanned image from Folder (named as the parts of Target's file name)
// to their final names beside Target, removes parts of an earlier image beyond them, then
// removes Folder. The first part moves last, so an interrupted move never leaves a readable
// image made of old and new parts. False with Error set when a move fails.
bool CommitSpannedParts(const std::filesystem::path& Folder, const std::filesystem::path& Target,
                        std::string& Error);

} // namespace pelvor
