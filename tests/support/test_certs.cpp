/*
 * Builds a small certificate authority in memory, uses it to sign a set of server certificates
 * that differ in dates or names, and writes them as PEM files into a temporary folder. The
 * constructor drives it all: NewKey makes the keys, MakeCert fills in and signs each certificate,
 * and WritePair stores it beside its key. The CA has to come first, because the later certificates
 * take their issuer name and signature from it. An OpenSSL or file step that goes through Check
 * ends construction with an exception.
 */
#include "tests/support/test_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

namespace {

struct TKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TCertFree {
  void operator()(X509* x) const { X509_free(x); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCert = std::unique_ptr<X509, TCertFree>;

constexpr long Day = 24 * 60 * 60;
// The last entry is "IP:" followed by the address "::1", hence the three colons.
const char* const LoopbackNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TestCerts: ") + what);
}

// EVP_EC_gen gives null on failure, so the check stops a null key from reaching the signing step.
TKey NewKey() {
  TKey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// `issuer` and `cert` feed the context from which OpenSSL computes values such as "hash" and
// "keyid:always". X509_add_ext stores its own copy, appended because of the -1, so the extension
// made here is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

struct TCertSpec {
  std::string CommonName;
  std::string AltNames;  // empty for the CA
  long NotBeforeSeconds;  // relative to now
  long NotAfterSeconds;
  bool IsCa = false;
};

// Makes a certificate for `key`; `issuer`/`issuerKey` null: self-signed.
TCert MakeCert(const TCertSpec& plan, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
  // Counts on across calls, so certificates signed by the same CA get different serial numbers, as
  // X.509 demands.
  static long serial = 1;
  TCert cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), plan.NotBeforeSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), plan.NotAfterSeconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tagloom tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(plan.CommonName.c_str()), -1,
                             -1, 0);
  // Self-signed certificates name themselves as issuer, so the subject name must be complete
  // before it is copied below.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // The identifier is a hash of the public key, so X509_set_pubkey has to run before this.
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Copies the key identifier out of the issuer's certificate, which works because the CA was
  // given one when it was made.
  if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (plan.IsCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, plan.AltNames.c_str());
  }
  // Signing comes last because the signature covers every field and extension set above.
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
  return cert;
}

void WritePem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "cannot write a certificate file");
  // The result is kept until the file is closed, so a failed write does not leave the handle open
  // when Check throws.
  bool ok = PEM_write_X509(f, cert) == 1;
  std::fclose(f);
  Check(ok, "PEM_write_X509");
}

void WritePem(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "cannot write a key file");
  // The null cipher writes the private key unencrypted, so a server can load it without a
  // passphrase.
  bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  Check(ok, "PEM_write_PrivateKey");
}

TCertPair WritePair(const std::string& dir, const std::string& name, X509* cert, EVP_PKEY* key) {
  TCertPair pair{dir + "/" + name + ".pem", dir + "/" + name + ".key"};
  WritePem(pair.CertFile, cert);
  WritePem(pair.KeyFile, key);
  return pair;
}

}  // namespace

TTestCerts::TTestCerts() : FDir(MakeTempDir("tagloom-certs-")) {
  TKey caKey = NewKey();
  TCert ca = MakeCert({"Tagloom test CA", "", -Day, 30 * Day, true}, caKey.get(), nullptr, nullptr);
  FCaFile = FDir + "/ca.pem";
  WritePem(FCaFile, ca.get());

  // One key serves all the server certificates; the CA's key is never written out and ends with
  // this constructor.
  TKey key = NewKey();
  TCert trusted = MakeCert({"localhost", LoopbackNames, -Day, 30 * Day}, key.get(), ca.get(),
                           caKey.get());
  FTrusted = WritePair(FDir, "trusted", trusted.get(), key.get());

  TCert self = MakeCert({"localhost", LoopbackNames, -Day, 30 * Day}, key.get(), nullptr, nullptr);
  FSelfSigned = WritePair(FDir, "selfsigned", self.get(), key.get());

  // Valid from 30 days ago until one day ago, so only the dates set it apart from the trusted one.
  TCert expired = MakeCert({"localhost", LoopbackNames, -30 * Day, -Day}, key.get(), ca.get(),
                           caKey.get());
  FExpired = WritePair(FDir, "expired", expired.get(), key.get());

  TCert early = MakeCert({"localhost", LoopbackNames, Day, 30 * Day}, key.get(), ca.get(), caKey.get());
  FNotYetValid = WritePair(FDir, "notyetvalid", early.get(), key.get());

  TCert wrong = MakeCert({"wrong.invalid", "DNS:wrong.invalid", -Day, 30 * Day}, key.get(),
                         ca.get(), caKey.get());
  FWrongHost = WritePair(FDir, "wronghost", wrong.get(), key.get());

  TCert international = MakeCert({"xn--wgv71a119e.jp", "DNS:xn--wgv71a119e.jp", -Day, 30 * Day}, key.get(),
                                 ca.get(), caKey.get());
  FInternational = WritePair(FDir, "international", international.get(), key.get());
}

TTestCerts::~TTestCerts() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::filesystem::remove_all(FDir, ignored);
}

const TTestCerts& TTestCerts::Shared() {
  // Made on the first call, even if several threads arrive at once, and removed with its folder at
  // normal program exit.
  static const TTestCerts certs;
  return certs;
}

}  // namespace testsupport
