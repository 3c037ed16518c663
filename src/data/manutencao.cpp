#include "data/manutencao.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "common/interacao.h"
#include "data/database.h"
#include "data/pares_sql.h"

#include <optional>

namespace tarvix::data {

using common::ErroBanco;

const QString ColunasProdEntNfe = QStringLiteral(
    "(UNICOD int IDENTITY(1,1) NOT NULL CONSTRAINT primarykey PRIMARY KEY, COD_FABRICANTE varchar(50) NULL, "
    "COD_INTERNO Int NOT NULL CONSTRAINT FK_PRODUTO_CODPROD REFERENCES PRODUTO, CNPJ varchar(20) NULL)");
const QString ColunasAppVersao = QStringLiteral(
    "(ID VARCHAR(3) NOT NULL CONSTRAINT app_versao_primarykey PRIMARY KEY, VERSAO INT NOT NULL, "
    "DATA_UPD DATETIME NULL)");
const QString ColunasTipoMovimentacao = QStringLiteral(
    "(COD_TIPO int IDENTITY(1,1) NOT NULL CONSTRAINT PK_TIPO_MOVIMENTACAO PRIMARY KEY, DESC_TIPO "
    "VarChar(200), "
    "CFOP_NORMAL VarChar(4), CFOP_ST VarChar(4), CFOP_FORA_EST VarChar(4), CFOP_ST_FORA_EST VarChar(4), "
    "FLG_TIPO VarChar(1))");

namespace {

enum class Situacao { JaExistia, Criada, Falhou };

// One run of the steps: doing them, or only looking whether any of them has work to do.
struct Passos {
    Database& db;
    ResultadoManutencao& r;
    bool soVerifica = false;
    bool pendente = false;                  // soVerifica: some step would change the database
    common::Interacao* interacao = nullptr; // told of a movement type that cannot be written
};

QString quotado(const QString& s) {
    QString t = s;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

void anotaFalha(ResultadoManutencao* r, const QString& passo, const common::Erro& e) {
    if (r) r->falhas << QStringLiteral("%1: %2").arg(passo, e.texto());
}

bool existeColuna(Database& db, const QString& tabela, const QString& campo) {
    return db.escalar(db.dialect().escolhe(SqlExisteColuna).arg(quotado(campo), quotado(tabela))).isValid();
}

bool existeTabela(Database& db, const QString& tabela) {
    return db.escalar(db.dialect().escolhe(SqlExisteTabela).arg(quotado(tabela))).isValid();
}

// Runs `altera` when `existe` says no. Another program may do the same change between our check and
// ours: when ours fails and the object is there afterwards, it was not a failure. True: we made it.
template <class Existe, class Altera> bool fazSeFalta(Existe existe, Altera altera) {
    if (existe()) return false;
    try {
        altera();
    } catch (const common::Erro&) {
        if (existe()) return false;
        throw;
    }
    return true;
}

bool garanteCampo(Database& db, const QString& tabela, const QString& campo, const QString& tipo) {
    return fazSeFalta([&] { return existeColuna(db, tabela, campo); },
                      [&] {
                          db.executa(QStringLiteral("ALTER TABLE ") + tabela + QStringLiteral(" ADD ") +
                                     campo + QLatin1Char(' ') + tipo);
                      });
}

Situacao adicionaCampo(const QString& tabela, const QString& campo, const QString& tipo, Passos& p) {
    const QString passo = QStringLiteral("coluna %1.%2").arg(tabela, campo);
    try {
        if (p.soVerifica) {
            if (!existeColuna(p.db, tabela, campo)) p.pendente = true;
            return Situacao::JaExistia;
        }
        if (!garanteCampo(p.db, tabela, campo, tipo)) return Situacao::JaExistia;
        p.r.alteracoes << passo + QStringLiteral(" criada");
        return Situacao::Criada;
    } catch (const common::Erro& e) {
        p.pendente = true;
        anotaFalha(&p.r, passo, e);
        return Situacao::Falhou;
    }
}

bool criaTabela(const QString& tabela, const QString& colunas, Passos& p) {
    const QString passo = QStringLiteral("tabela ") + tabela;
    Database& db = p.db;
    try {
        if (p.soVerifica) {
            if (!existeTabela(db, tabela)) p.pendente = true;
            return true;
        }
        if (fazSeFalta([&] { return existeTabela(db, tabela); },
                       [&] {
                           db.executa(QStringLiteral("CREATE TABLE ") + tabela + QLatin1Char(' ') +
                                      db.dialect().traduzDDL(colunas));
                       }))
            p.r.alteracoes << passo + QStringLiteral(" criada");
        return true;
    } catch (const common::Erro& e) {
        p.pendente = true;
        anotaFalha(&p.r, passo, e);
        return false;
    }
}

struct Guardada {
    QString tabela;
    const SqlPar& sql;
};

// One guarded creation in its own attempt: the error is noted, never raised.
void criaGuardada(Passos& p, const Guardada& g) {
    Database& db = p.db;
    try {
        const bool existia = existeTabela(db, g.tabela);
        if (p.soVerifica) {
            if (!existia) p.pendente = true;
            return;
        }
        try {
            db.executa(db.dialect().escolhe(g.sql));
        } catch (const common::Erro&) {
            // Another program created it between the guard and the creation.
            if (existeTabela(db, g.tabela)) return;
            throw;
        }
        if (!existia && existeTabela(db, g.tabela))
            p.r.alteracoes << QStringLiteral("tabela %1 criada").arg(g.tabela);
    } catch (const common::Erro& e) {
        anotaFalha(&p.r, QStringLiteral("tabela ") + g.tabela, e);
    }
}

struct Campo {
    const char* nome;
    const char* tipo;
};

void adicionaCampos(Passos& p, const char* tabela, std::initializer_list<Campo> campos) {
    for (const Campo& c : campos)
        adicionaCampo(QString::fromLatin1(tabela), QString::fromLatin1(c.nome), QString::fromLatin1(c.tipo),
                      p);
}

void insereTipos(Passos& p) {
    Database& db = p.db;
    // The check and the rows under one lock: two programs seeding an empty table together would insert
    // the default rows twice.
    std::optional<Transaction> t;
    try {
        if (!p.soVerifica) t.emplace(db);
        const bool temLinhas = db.consulta(QStringLiteral("SELECT * FROM TIPO_MOVIMENTACAO") +
                                           (p.soVerifica ? QString() : db.dialect().travaAteOFim()))
                                   .next();
        if (p.soVerifica) {
            p.pendente = p.pendente || !temLinhas;
            return;
        }
        if (temLinhas) {
            t->commit();
            return;
        }
    } catch (const common::Erro& e) {
        p.pendente = true;
        anotaFalha(&p.r, QStringLiteral("tipos de movimentação"), e);
        return;
    }
    static const char* const linhas[][6] = {
        {"Compra para Comercialização", "1102", "1403", "2102", "2403", "E"},
        {"Compra para Industrialização", "1101", "1401", "2101", "2401", "E"},
        {"Venda de Mercadoria recebida de Terceiros", "5102", "5403", "6102", "6403", "S"},
        {"Venda de Produção do Estabelecimento", "5101", "5401", "6101", "6401", "S"},
        {"Compra de Material para Uso e Consumo", "1556", "1407", "2556", "2407", "E"},
        {"Entrada de Bonificação", "1910", "1910", "2910", "2910", "E"},
        {"Remessa em Bonificação", "5910", "5910", "6910", "6910", "S"},
    };
    int inseridos = 0;
    for (const auto& l : linhas) {
        QStringList valores;
        for (const char* v : l)
            valores << QLatin1Char('\'') + QString::fromUtf8(v) + QLatin1Char('\'');
        try {
            db.executa(QStringLiteral("INSERT INTO TIPO_MOVIMENTACAO (desc_tipo, cfop_normal, cfop_st, "
                                      "cfop_fora_est, cfop_st_fora_est, flg_tipo) VALUES (") +
                       valores.join(QStringLiteral(", ")) + QLatin1Char(')'));
            ++inseridos;
        } catch (const common::Erro& e) {
            anotaFalha(&p.r, QStringLiteral("tipo de movimentação \"%1\"").arg(QString::fromUtf8(l[0])), e);
            if (p.interacao)
                p.interacao->Mensagem(
                    QStringLiteral("Erro ao inserir registros na tabela TIPO_MOVIMENTACAO!"),
                    common::TituloAplicacao, common::Interacao::Tipo::Aviso);
        }
    }
    try {
        t->commit();
    } catch (const common::Erro& e) {
        anotaFalha(&p.r, QStringLiteral("tipos de movimentação"), e);
        return;
    }
    if (inseridos > 0)
        p.r.alteracoes << QStringLiteral("%1 tipos de movimentação padrão inseridos").arg(inseridos);
}

// The steps in their fixed order. The look-only pass runs only where a write locks the whole database
// (SQLite), so the steps that only SQL Server has never meet it.
void executaPassos(Passos& p) {
    Database& db = p.db;
    // 1. Columns of the ERP tables.
    adicionaCampos(p, "NATUREZA_OPERACAO", {{"CHK_BONIFICA", "Varchar(1)"}});
    adicionaCampos(p, "CFOP", {{"CHK_BONIFICA", "Varchar(1)"}});
    adicionaCampos(p, "ENTRADA_ESTOQUE",
                   {{"Versao_APP", "Int"},
                    {"CHAVE_ACESSO", "Int"},
                    {"CHK_PEND_FIN", "Varchar(1)"},
                    {"CHK_PEND_PCO", "Varchar(1)"},
                    {"DATA_LANCAMENTO", "DATETIME"},
                    {"VLR_BASE_ICMS_DOCUMENTO", "Float"},
                    {"VLR_ALIQ_ICMS_DOCUMENTO", "Float"},
                    {"VLR_ICMS_DOCUMENTO", "Float"},
                    {"VLR_BASE_ICMS_SUB_DOCUMENTO", "Float"},
                    {"VLR_ALIQ_ICMS_SUB_DOCUMENTO", "Float"},
                    {"VLR_ICMS_SUB_DOCUMENTO", "Float"},
                    {"VLR_FCP_ST_RET", "Float"},
                    {"VLR_FCP_ST", "Float"},
                    {"VLR_FCP", "Float"}});
    adicionaCampos(
        p, "ITEMS_ENTRADA",
        {{"COD_ITEM_ENTRADA", "Int"},
         {"VLR_ICMS", "Float"},
         {"VLR_ALIQ_ICMS_SUB", "Float"},
         {"VLR_RED_BASE_ICMS_SUB", "Float"},
         {"VLR_ALIQ_IPI", "Float"},
         {"VLR_BASE_IPI", "Float"},
         {"CST_IPI", "VarChar(3)"},
         {"MOD_BASE_ICMS_SUB", "Int"},
         {"VLR_MARG_ADIC_ICMS_SUB", "Float"},
         {"CFOP_DANFE", "varchar(4)"},
         // Posting writes the product's description here; ERP descriptions are up to 100 characters.
         {"DESCRICAO", "VarChar(100)"},
         {"BASEICMSUB", "Float"},
         {"VLR_BASE_ICMS", "Float"},
         {"VLR_ALIQ_ICMS", "Float"},
         {"VLR_BASE_ICMS_SUB", "Float"},
         {"VLR_ICMS_SUB", "Float"},
         {"VLR_RED_BASE_ICMS", "Float"},
         {"VLR_BASE_PIS", "Float"},
         {"VLR_ALIQ_PIS", "Float"},
         {"VLR_PIS", "Float"},
         {"CST_PIS", "VarChar(3)"},
         {"VLR_BASE_COFINS", "Float"},
         {"VLR_ALIQ_COFINS", "Float"},
         {"VLR_COFINS", "Float"},
         {"CST_COFINS", "VarChar(3)"},
         {"NCM", "VarChar(10)"},
         {"CFOP", "VarChar(4)"},
         {"CFOP_DOCUMENTO", "VarChar(4)"},
         {"CST_DOCUMENTO", "VarChar(3)"},
         {"COD_TIPO", "Int"},
         {"CHK_MOVE_EST", "VarChar(1)"},
         {"VLR_BASE_ICMS_DOCUMENTO", "Float"},
         {"VLR_ALIQ_ICMS_DOCUMENTO", "Float"},
         {"VLR_ICMS_DOCUMENTO", "Float"},
         {"VLR_BASE_ICMS_SUB_DOCUMENTO", "Float"},
         {"VLR_ALIQ_ICMS_SUB_DOCUMENTO", "Float"},
         {"VLR_ICMS_SUB_DOCUMENTO", "Float"},
         {"FLG_CSOSN", "VarChar(1)"},
         {"CHK_CAMPO_MODIFICADO", "VarChar(1)"},
         {"REGRA_VALIDACAO", "Int"},
         {"VLR_BASE_PISST", "Float"},
         {"PERC_PISST", "Float"},
         {"VLR_PISST", "Float"},
         {"VLR_BASE_COFINSST", "Float"},
         {"PERC_COFINSST", "Float"},
         {"VLR_COFINSST", "Float"},
         {"MOD_BC", "Int"},
         {"MOD_BCST", "Int"},
         {"PERC_MVAST", "Float"},
         {"VLR_BASE_FCP", "Float"},
         {"PERC_FCP", "Float"},
         {"VLR_FCP", "Float"},
         {"CEST", "VARCHAR(7)"},
         {"COD_ESTOQUE", "Int"},
         {"vICMSOp", "Float"},
         {"vICMSDif", "Float"},
         {"pDif", "Float"}});
    // 2.-4. Our own tables.
    criaTabela(QStringLiteral("PROD_ENT_NFE"), ColunasProdEntNfe, p);
    adicionaCampos(p, "PROD_ENT_NFE", {{"COD_TIPO", "Int"}});
    criaTabela(QStringLiteral("APP_VERSAO"), ColunasAppVersao, p);
    criaTabela(QStringLiteral("TIPO_MOVIMENTACAO"), ColunasTipoMovimentacao, p);
    adicionaCampos(
        p, "TIPO_MOVIMENTACAO",
        {{"CHK_CRED_ICMS401", "VarChar(1) DEFAULT 'F'"}, {"CHK_MOVE_EST", "VarChar(1) DEFAULT 'T'"}});
    // 5. Default movement types.
    insereTipos(p);
    // 6. Accounting values per item, then their link to the items (SQLite: born with the table).
    criaGuardada(p, {QStringLiteral("ITEMS_ENTRADA_CONTABIL"), SqlCriaItemsEntradaContabil});
    try {
        try {
            ExecutaPar(db, SqlChaveItemsEntradaContabil);
        } catch (const common::Erro&) {
            // Another program added it between the guard and the change.
            if (!db.escalar(db.dialect().escolhe(SqlExisteChaveItemsEntradaContabil)).isValid()) throw;
        }
    } catch (const common::Erro& e) {
        anotaFalha(&p.r, QStringLiteral("chave FK_ITEMS_ENTRADA_CONTABIL_ITEMS_ENTRADA"), e);
    }
    // 7.
    adicionaCampos(p, "ENTRADA_ESTOQUE", {{"COD_MUNICIPIO", "varchar(10) "}});
    // 8.
    criaGuardada(p, {QStringLiteral("PEDIDO_COMPRA_VINC_NFE"), SqlCriaPedidoCompraVincNfe});
    criaGuardada(p, {QStringLiteral("NFE_CONFERENCIA_CEGA"), SqlCriaNfeConferenciaCega});
    // 9. Supplier-specific unit and factor; the supplier code widened (SQLite does not enforce widths).
    if (adicionaCampo(QStringLiteral("PROD_ENT_NFE"), QStringLiteral("FLG_UNIDADE_COMPRA"),
                      QStringLiteral("Varchar(6)"), p) != Situacao::Falhou &&
        adicionaCampo(QStringLiteral("PROD_ENT_NFE"), QStringLiteral("VLR_FATOR_CONV_COMPRA"),
                      QStringLiteral("float"), p) != Situacao::Falhou) {
        try {
            ExecutaPar(db, SqlAlargaCodFabricante);
        } catch (const common::Erro& e) {
            anotaFalha(&p.r, QStringLiteral("coluna PROD_ENT_NFE.COD_FABRICANTE"), e);
        }
    }
    // Suppliers registered since July 2026 may have an alphanumeric CNPJ.
    try {
        if (!p.soVerifica) ExecutaPar(db, SqlAlargaCnpjFornecedor);
    } catch (const common::Erro& e) {
        anotaFalha(&p.r, QStringLiteral("coluna FORNECEDOR.CPF"), e);
    }
    // 10. Entry options of the ERP configuration.
    adicionaCampos(p, "CONFIGURACAO",
                   {{"ENT_CHK_VINC_AUTOMATICO", "varchar(1)"},
                    {"ENT_CHK_EXIGIR_VINC", "varchar(1)"},
                    {"ENT_CHK_EXIGIR_CONF", "varchar(1)"},
                    {"ENT_CHK_EXIGIR_CONF_AUTORIZACAO", "varchar(1)"}});
}

} // namespace

void GaranteColuna(Database& conexao, const QString& tabela, const QString& campo, const QString& tipo) {
    garanteCampo(conexao, tabela, campo, tipo);
}

bool AdicionaCampo(const QString& tabela, const QString& campo, const QString& tipo, Database& conexao,
                   ResultadoManutencao* resultado) {
    ResultadoManutencao r;
    Passos p{conexao, resultado ? *resultado : r};
    return adicionaCampo(tabela, campo, tipo, p) != Situacao::Falhou;
}

bool CriaTabela(const QString& tabela, const QString& colunas, Database& conexao,
                ResultadoManutencao* resultado) {
    ResultadoManutencao r;
    Passos p{conexao, resultado ? *resultado : r};
    return criaTabela(tabela, colunas, p);
}

void InsereTipoMovimentacao(Database& conexao, ResultadoManutencao* resultado, common::Interacao* interacao) {
    ResultadoManutencao r;
    Passos p{conexao, resultado ? *resultado : r};
    p.interacao = interacao;
    insereTipos(p);
}

ResultadoManutencao VerificaEstruturaBanco(Database& db, common::Interacao* interacao) {
    ResultadoManutencao r;
    r.banco = db.banco();
    if (!db.dialect().escritaTravaOBanco() || db.emTransacao()) {
        Passos p{db, r};
        p.interacao = interacao;
        executaPassos(p);
        return r;
    }
    // One writer at a time (SQLite): look first. A database that has everything is upkept without taking
    // the write lock, so a workstation starting while another one posts does not wait.
    {
        ResultadoManutencao olhar;
        Passos p{db, olhar, true};
        executaPassos(p);
        if (!p.pendente) return r;
    }
    // One immediate transaction for the whole work: a second program starting at the same moment waits
    // for it and then finds everything done; and dozens of schema changes cost one disk sync. A failing
    // statement undoes only itself there.
    std::optional<Transaction> t;
    try {
        t.emplace(db, Transaction::Modo::Imediato);
    } catch (const ErroBancoOcupado& e) {
        // Every step would wait as long again: leave the work to the program that holds the database.
        anotaFalha(&r, QStringLiteral("transação"), e);
        return r;
    } catch (const common::Erro& e) {
        anotaFalha(&r, QStringLiteral("transação"), e);
    }
    Passos p{db, r};
    p.interacao = interacao;
    executaPassos(p);
    if (t) {
        try {
            t->commit();
        } catch (const common::Erro& e) {
            anotaFalha(&r, QStringLiteral("gravação das alterações"), e);
            r.alteracoes.clear();
        }
    }
    return r;
}

} // namespace tarvix::data
