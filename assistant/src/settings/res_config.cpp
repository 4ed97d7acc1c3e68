/*
 * Keeps seven path lists in an XML file through tinyxml2. load() clears the lists, makes sure the
 * file exists (creating an empty document), and parses it; when that fails it calls dirs_.backup
 * with true and parses again. save() parses the current file, replaces its config element with one
 * built from the lists, and saves. CResList indexes both lists_ and kListNames, so the two must
 * keep the same order. loaded_ links the calls: save() refuses to write until a load has
 * succeeded.
 */
#include "settings/res_config.h"

#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/trace.h"

namespace {

constexpr const char* kFileName = "res.xml";

// Element names in the order of CResList (the order in which they are written).
constexpr const char* kListNames[] = {"mus",     "vid",     "pic",    "clothes",
                                      "rec_mus", "rec_vid", "rec_pic"};
// The order in which the lists are read.
constexpr CResList kReadOrder[] = {CResList::mus,     CResList::vid,     CResList::pic,
                                   CResList::rec_mus, CResList::rec_vid, CResList::rec_pic,
                                   CResList::clothes};

bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool is_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// A document with the declaration, the root "config" and the seven empty lists.
void add_root(tinyxml2::XMLDocument& document, const std::vector<std::string>* lists) {
    tinyxml2::XMLElement* root = document.NewElement("config");
    root->SetAttribute("version", "1.0");
    document.InsertEndChild(root);
    for (size_t i = 0; i < std::size(kListNames); ++i) {
        tinyxml2::XMLElement* list = root->InsertNewChildElement(kListNames[i]);
        if (lists == nullptr)
            continue;
        for (const auto& path : lists[i])
            list->InsertNewChildElement("path")->SetText(path.c_str());
    }
}

}  // namespace

CResConfig::CResConfig(CDataDirs& dirs) : dirs_(dirs) {}

std::vector<std::string>& CResConfig::list(CResList which) {
    return lists_[static_cast<int>(which)];
}

const std::vector<std::string>& CResConfig::list(CResList which) const {
    return lists_[static_cast<int>(which)];
}

bool CResConfig::create_if_missing() {
    // The file name is fixed on the first call; when dirs_ gives no path for it, the name inside
    // the data folder is used.
    if (file_name_.empty())
        file_name_ = dirs_.get_path(kFileName);
    if (file_name_.empty())
        file_name_ = dirs_.data_dir() + kFileName;
    // An existing file is kept as it is, even when it does not parse.
    if (is_file(file_name_))
        return true;
    tinyxml2::XMLDocument document;
    tinyxml2::XMLDeclaration* declaration =
        document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    if (declaration == nullptr) {
        lumo_trace("create xml file failed: [create declaration failed]");
        return false;
    }
    document.InsertFirstChild(declaration);
    add_root(document, nullptr);
    // The new file is written indented (compact false), while save() writes it compact.
    return document.SaveFile(file_name_.c_str(), false) == tinyxml2::XML_SUCCESS;
}

int CResConfig::load() {
    // The lists are emptied and loaded_ is cleared first, so after a failed load the lists are
    // empty and save() refuses to write.
    for (auto& list : lists_)
        list.clear();
    loaded_ = false;
    create_if_missing();
    lumo_trace("m_file_name: %s \n", file_name_.c_str());
    std::string text;
    // A good parse is followed by backup with false. A failed one calls backup with true, and only
    // when that succeeds is the file read and parsed once more. parse_lists fails before it
    // touches any list, so the second attempt starts from empty lists.
    if (read_text(file_name_, text) && parse_lists(text)) {
        dirs_.backup(kFileName, false);
    } else if (!(dirs_.backup(kFileName, true) && read_text(file_name_, text) &&
                 parse_lists(text))) {
        lumo_trace("res.xml: neither the file nor its backup copy can be read\n");
        return -1;
    }
    loaded_ = true;
    return 0;
}

// Fills the lists from the document text; false when it does not parse or has no root.
bool CResConfig::parse_lists(const std::string& text) {
    tinyxml2::XMLDocument document;
    // Parsing with an explicit size does not need a terminating NUL.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = document.FirstChildElement("config");
    if (root == nullptr)
        return false;
    for (const CResList which : kReadOrder) {
        auto& paths = list(which);
        const auto* element = root->FirstChildElement(kListNames[static_cast<int>(which)]);
        for (const auto* item = element ? element->FirstChildElement("path") : nullptr;
             item != nullptr; item = item->NextSiblingElement("path")) {
            const char* path = item->GetText();
            // Paths whose files are gone, and repeats within one list, are dropped. Example: a mus
            // list holding a.mp3 twice and a missing b.mp3 loads as just a.mp3.
            if (path != nullptr && is_file(path) &&
                std::find(paths.begin(), paths.end(), path) == paths.end()) {
                paths.emplace_back(path);
            }
        }
    }
    return true;
}

int CResConfig::save() {
    // create_if_missing() recreates a deleted file, so the read below finds a document.
    if (!loaded_ || !create_if_missing())
        return -1;
    std::string text;
    tinyxml2::XMLDocument document;
    if (!read_text(file_name_, text) ||
        document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return -1;
    }
    tinyxml2::XMLElement* root = document.FirstChildElement("config");
    // Only the config element is replaced. The declaration and any other top-level nodes are kept,
    // and the new root goes after them.
    if (root != nullptr)
        document.DeleteNode(root);
    add_root(document, lists_);
    if (document.SaveFile(file_name_.c_str(), true) != tinyxml2::XML_SUCCESS)
        return -1;
    // The backup call follows only a successful save.
    dirs_.backup(kFileName, false);
    return 0;
}
