// The one-page template of the template-file tests: one localized name, one text style, a
// 720 x 576 root page of 10 seconds holding a title block and a play-all button; and the
// four-colour button mask and the short sample template of the authored-menu tests.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dvd/menu/menu_template.h"

namespace pelvor::test {

// The template stored as `folder` + "simple.ini", its thumbnail and button mask in `folder`.
std::unique_ptr<Tmenu_Template> BuildExampleTemplate(const std::string& folder);

// A 120 x 40 button mask picture in the template's default source colours: black, white, red
// and blue thirds, drawn by ffmpeg.
void DrawFourColourMask(const std::filesystem::path& file);

// The sample template saved as `folder`/menus.ini beside the sample's background picture, its
// pages of one short part each (one PAL GOP), each page then handed to `adjust` when given.
void SaveShortSampleTemplate(const std::filesystem::path& folder,
                             const std::function<void(TMenu_Scene&)>& adjust = {});

// One key of a template file: section, key and value, in the order of the file.
using IniRow = std::tuple<std::string, std::string, std::string>;
// The keys of the file the example template is written as; the text style gives only its
// name (the style's other keys are the style's own business).
const std::vector<IniRow>& ExampleTemplateRows();

// Every published difference of two objects, for failure messages.
std::string PublishedDifferences(const TPersistent& a, const TPersistent& b);

} // namespace pelvor::test
