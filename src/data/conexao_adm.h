#pragma once

#include "data/database.h"

#include <QMap>
#include <QString>

namespace tarvix::data {

// The installation's connection settings, standing in for the ERP maker's connection library:
// file VortaCon.ini beside the program, section CONEXAO.
//   Driver=SQLite|SQLServer   Servidor=folder (SQLite) or host[\instance][,port]   Banco=main store catalog
//   MultiLoja=0|1   Usuario=...   OdbcDriver=...   SenhaArquivo=file with the password (readable only by its
//   owner) UsuarioBanco=... SenhaBancoArquivo=...   (user and password of the store connections)
// Passwords are never written in VortaCon.ini: they come from TARVIX_SENHA_BANCO (TARVIX_SENHA_BANCO_LOJAS
// for the store connections) or from the files named above.
inline const QString ArquivoConexao = QStringLiteral("VortaCon.ini");
inline const QString SecaoConexao = QStringLiteral("CONEXAO");
inline const QString BancoNFe = QStringLiteral("BancoVortaNFE");
inline const QString BancoLojas = QStringLiteral("Vorta_Lojas");

struct ConfigConexao {
    Driver driver = Driver::SQLite;
    QString servidor; // SQLite: absolute folder (a relative one is taken from the folder of VortaCon.ini)
    QString banco;
    bool multiLoja = false;
    QString usuario;
    QString odbcDriver;
    QString senhaArquivo;
    QString usuarioBanco;
    QString senhaBancoArquivo;
};

// Reads VortaCon.ini of the program folder `pasta`. On SQLite a relative Servidor (and the password files)
// are taken from that folder, so that a copied installation keeps to its own files.
// Throws common::Erro when the file or its Banco key is missing.
ConfigConexao LeConfigConexao(const QString& pasta);

// The connection library's two functions, over the program folder `pasta`.
QString StringConexaoAdm(const QString& pasta);
quint8 GetMultiLoja(const QString& pasta);
// The administrative string of a given configuration (tests, tools).
QString StringConexaoAdm(const ConfigConexao& cfg);

// Store-connection credentials of the store list.
QString UsuarioBancoLojas(const ConfigConexao& cfg);
QString SenhaBancoLojas(const ConfigConexao& cfg);
// The administrative password (empty for SQLite). Throws common::Erro when the password file is unsafe.
QString SenhaConexao(const ConfigConexao& cfg);
// Reads a one-line secret file; refuses a file others can read.
QString LeArquivoSenha(const QString& arquivo);

// ADO-style connection strings: "key=value;..." (keys without regard to case; values may be quoted).
QMap<QString, QString> LeStringConexao(const QString& str);
QString ValorStringConexao(const QString& str, const QString& chave);
// The same string with "Initial Catalog" set to `catalogo` (the catalog switch).
QString TrocaCatalogo(const QString& str, const QString& catalogo);
// Connection parameters from an ADO-style string ("Provider=SQLite" selects the embedded database) or a
// FireDAC-style one ("DriverID=..."). A relative SQLite folder lies in the program folder `pastaPrograma`.
ParametrosConexao ParametrosDaString(const QString& str, const QString& pastaPrograma);
// A value for an ADO string, quoted when it holds ";" or quotes.
QString ValorAdo(const QString& valor);

// "Database=..;User_Name=..;Password=..;Server=..;DriverID=MSSQL;MARS=Yes" from an ADO string, with the
// original's key search (a missing key takes the value of the string's first pair).
QString StringConexaoADOparaFireDAC(const QString& StrConex);

} // namespace tarvix::data
