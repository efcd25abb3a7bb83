#pragma once
// Throw-away certificates made at test time (OpenSSL, P-256 keys) in a fresh
// temporary folder that the destructor removes:
//
//   CaFile()      a CA certificate, to hand a client as its extra trust anchor
//   Trusted()     signed by that CA, for "localhost", 127.0.0.1 and ::1
//   SelfSigned()  the same names, signed by itself (no CA trusts it)
//   Expired()     signed by the CA, for the same names, expired a day ago
//   NotYetValid() signed by the CA, for the same names, valid from tomorrow
//   WrongHost()   signed by the CA, valid, but only for "wrong.invalid"
//   International()  signed by the CA for the ASCII form of "日本語.jp",
//                 "xn--wgv71a119e.jp"
//
// Every pair is a PEM certificate file and a PEM key file, as nginx and
// TScriptedServer take them. Making them takes a few milliseconds; Shared()
// gives one set for the whole test program.

#include <string>

namespace testsupport {

struct TCertPair {
  std::string CertFile = {};
  std::string KeyFile = {};
};

class TTestCerts {
 public:
  TTestCerts();  // throws std::runtime_error when the files cannot be made
  ~TTestCerts();
  TTestCerts(const TTestCerts&) = delete;
  TTestCerts& operator=(const TTestCerts&) = delete;

  static const TTestCerts& Shared();

  const std::string& Dir() const { return FDir; }
  const std::string& CaFile() const { return FCaFile; }
  const TCertPair& Trusted() const { return FTrusted; }
  const TCertPair& SelfSigned() const { return FSelfSigned; }
  const TCertPair& Expired() const { return FExpired; }
  const TCertPair& NotYetValid() const { return FNotYetValid; }
  const TCertPair& WrongHost() const { return FWrongHost; }
  const TCertPair& International() const { return FInternational; }

 private:
  std::string FDir;
  std::string FCaFile;
  TCertPair FTrusted, FSelfSigned, FExpired, FNotYetValid, FWrongHost, FInternational;
};

}  // namespace testsupport
