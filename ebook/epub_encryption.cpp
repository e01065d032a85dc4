#include "ebook/epub_encryption.h"

#include <set>

#include "ebook/ascii_case.h"
#include "ebook/markup_document.h"

namespace tavolin {
namespace {

constexpr std::string_view kEncryption = "meta-inf/encryption.xml";

// The CipherReference URIs of every EncryptedData, each resolved to a zip entry under `root`
// (the folder that holds META-INF), wherever they stand in the file.
std::set<std::string> CipherReferences(const xmlNode* top, const std::string& root) {
  std::set<std::string> paths;
  std::vector<const xmlNode*> pending = {top};
  while (!pending.empty()) {
    const xmlNode* node = pending.back();
    pending.pop_back();
    if (!node || node->type != XML_ELEMENT_NODE) continue;
    if (LocalName(node) == "cipherreference") {
      const std::string path = ResolveHref("", Attribute(node, "URI"));
      if (!path.empty()) paths.insert(root + path);
    }
    for (const xmlNode* child = node->children; child; child = child->next)
      pending.push_back(child);
  }
  return paths;
}

// The folder that `name` lists the encryption of ("" or "epub/"), when it is an encryption.xml.
std::optional<std::string> ListingRoot(const std::string& name) {
  if (name.size() < kEncryption.size()) return std::nullopt;
  const size_t rootLength = name.size() - kEncryption.size();
  if (AsciiLower(std::string_view(name).substr(rootLength)) != kEncryption) return std::nullopt;
  if (rootLength > 0 && name[rootLength - 1] != '/') return std::nullopt;
  return name.substr(0, rootLength);
}

}  // namespace

std::optional<EncryptedDocument> EncryptedSpineDocument(CZipArchive& zip,
                                                        const std::vector<EpubDocument>& spine) {
  std::string bytes;
  for (const std::string& name : zip.Names()) {
    const std::optional<std::string> root = ListingRoot(name);
    if (!root || !zip.Read(name, bytes, nullptr)) continue;
    // A listing that is no XML says nothing: the documents are read as they are.
    XmlDocPtr doc = ParseXml(bytes, "", nullptr);
    if (!doc) continue;
    const std::set<std::string> encrypted =
        CipherReferences(xmlDocGetRootElement(doc.get()), *root);
    for (const EpubDocument& document : spine) {
      if (encrypted.count(document.path)) return EncryptedDocument{name, document.path};
    }
  }
  return std::nullopt;
}

}  // namespace tavolin
