/*
 * Builds the databases of a test installation on disk. The constructor writes VortaCon.ini and
 * creates the NF-e and store-list databases with their schemas; adicionaLoja comes afterwards and
 * inserts into that store list. Connections opened here close as their unique_ptr leaves scope,
 * before other code opens the same files.
 */
#include "instalacao.h"

#include "data/esquema_erp.h"
#include "data/manutencao.h"

namespace tarvix::teste {

using namespace data;

Instalacao::Instalacao(bool multiLoja) {
    escreveConexao(multiLoja);
    auto nfe = abre(QStringLiteral("BancoVortaNFE"));
    CriaEsquemaNFe(*nfe);
    auto lojas = abre(QStringLiteral("Vorta_Lojas"));
    CriaEsquemaLojas(*lojas);
}

void Instalacao::escreveConexao(bool multiLoja, const QString& banco) {
    // Servidor is relative and names the folder that dados() returns, so code reading the ini
    // finds the files made by abre.
    m_pasta.escreve(QStringLiteral("VortaCon.ini"),
                    QStringLiteral("[CONEXAO]\nDriver=SQLite\nServidor=dados\nBanco=%1\n"
                                   "MultiLoja=%2\nUsuario=tarvix\n")
                        .arg(banco)
                        .arg(multiLoja ? 1 : 0)
                        .toUtf8());
}

std::unique_ptr<Database> Instalacao::abre(const QString& banco) const {
    ParametrosConexao p;
    p.servidor = dados();
    p.banco = banco;
    p.criaSeAusente = true;
    return std::make_unique<Database>(p);
}

void Instalacao::adicionaLoja(int id, const QString& banco, const QString& cnpj, const QString& nome,
                              bool principal, bool ativa, bool real) {
    // With real false no store database is made: the store gets its Vorta_Lojas row and nothing
    // else.
    if (real) {
        auto db = abre(banco);
        CriaEsquemaLoja(*db);
        VerificaEstruturaBanco(*db);
        // Inside its own database the store is COD_LOJA 1 whatever id is; id goes to Vorta_Lojas.
        db->executa(
            QStringLiteral("INSERT INTO LOJA (COD_LOJA, CNPJ, NOME_REDUZIDO, UF) VALUES (1, ?, ?, 'SP')"),
            Valores{cnpj, nome});
        db->executa(QStringLiteral(
            "INSERT INTO CONFIGURACAO (COD_LOJA, ESTOQUE, CHK_REPLICA_FORN) VALUES (1, 'F', 'T')"));
        db->executa(QStringLiteral("INSERT INTO CATALOGO_TABELAS (ID, NOME) VALUES (37, 'ITEMS_ENTRADA')"));
    }
    auto lojas = abre(QStringLiteral("Vorta_Lojas"));
    lojas->executa(
        QStringLiteral("INSERT INTO LOJA (ID, CNPJ, NOME, INSTANCIA, FLG_EMPRESA_REAL, NOME_BANCO, "
                       "CHK_PRINCIPAL, FLG_ATIVO) VALUES (?, ?, ?, '.', ?, ?, ?, ?)"),
        Valores{id, cnpj, nome, real ? "T" : "F", banco, principal ? "T" : "F", ativa ? "T" : "F"});
}

} // namespace tarvix::teste
