#include "ebook/epub_encryption.h"

#include <set>

#include "ebook/markup_document.h"

namespace tavolin {
namespace {

constexpr char kEncryption[] = "META-INF/encryption.xml";

// The CipherReference URIs of every EncryptedData (each a path from the container's root),
// wherever they stand in the file.
std::set<std::string> CipherReferences(const xmlNode* root) {
  std::set<std::string> paths;
  std::vector<const xmlNode*> pending = {root};
  while (!pending.empty()) {
    const xmlNode* node = pending.back();
    pending.pop_back();
    if (!node || node->type != XML_ELEMENT_NODE) continue;
    if (LocalName(node) == "cipherreference") {
      const std::string path = ResolveHref("", Attribute(node, "URI"));
      if (!path.empty()) paths.insert(path);
    }
    for (const xmlNode* child = node->children; child; child = child->next)
      pending.push_back(child);
  }
  return paths;
}

}  // namespace

std::string EncryptedSpineDocument(CZipArchive& zip, const std::vector<EpubDocument>& spine) {
  if (!zip.Has(kEncryption)) return std::string();
  std::string bytes;
  if (!zip.Read(kEncryption, bytes, nullptr)) return std::string();
  XmlDocPtr doc = ParseXml(bytes, "", nullptr);
  if (!doc) return std::string();
  const std::set<std::string> encrypted = CipherReferences(xmlDocGetRootElement(doc.get()));
  for (const EpubDocument& document : spine) {
    if (encrypted.count(document.path)) return document.path;
  }
  return std::string();
}

}  // namespace tavolin
