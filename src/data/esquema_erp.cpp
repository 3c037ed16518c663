/*
 * Turns three fixed table lists into creation statements for the database at hand and runs them.
 * Each list is a static vector of Tabela entries; comandos walks it, coluna expands the column
 * shorthand with the types of the given Dialect, and the result is a plain list of SQL strings.
 * The Comandos functions stop at that list, while the Cria functions hand it to cria, which runs
 * it in one transaction. The lists are the only shared data and are constant, so a schema change
 * is made there and reaches both the statements and the databases.
 */
#include "data/esquema_erp.h"

#include "data/database.h"

#include <QRegularExpression>
#include <vector>

namespace tarvix::data {

namespace {

// Column declarations in a small shorthand: "@ID" is an identity key, "Tn" a text of n characters
// (case-insensitive on SQLite, as the ERP's collation is on SQL Server).
struct Tabela {
    const char* nome;
    // Goes into the table in this order. Besides @ID and Tn, the separate word XML stands for the
    // dialect's XML type. Anything else, such as INT NOT NULL PRIMARY KEY or DEFAULT 'F', is left
    // as written by coluna, so it has to suit SQL Server and SQLite alike.
    std::vector<const char*> colunas;
    // An entry needs its opening parenthesis: comandos separates the index name from the column
    // list there.
    std::vector<const char*> indices; // "[UNIQUE ]name(columns)"
};

// The upkeep in manutencao.cpp leans on two entries here. PROD_ENT_NFE references PRODUTO without
// naming a column, so COD_PROD has to stay that table's primary key. TIPO_MOVIMENTACAO is created
// without rows, and an empty table is what makes insereTipos add its default types.
const std::vector<Tabela>& tabelasLoja() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The entries point at string literals and own no text.
    static const std::vector<Tabela> t = {
        {"LOJA",
         {"COD_LOJA INT NOT NULL PRIMARY KEY", "CNPJ T20", "RAZAO_SOCIAL T100", "NOME_REDUZIDO T50",
          "INSCRICAO_ESTADUAL T20", "ENDERECO T60", "NUMERO T10", "BAIRRO T50", "CIDADE T50", "COD_CIDADE T7",
          "UF T2", "CEP T10", "TELEFONE T20", "ULTIMO_NSU INT", "ULTIMA_CONSULTA_NSU DATETIME"},
         {}},
        {"CONFIGURACAO",
         {"COD_LOJA INT", "ESTOQUE T1", "CHK_REPLICA_FORN T1", "CHK_PRIORIZA_VINCULO_ENTRADA T1"},
         {}},
        {"CATALOGO_TABELAS",
         {"ID INT NOT NULL PRIMARY KEY", "NOME T100"},
         {"IX_CATALOGO_TABELAS_NOME(NOME)"}},
        {"FORNECEDOR",
         {"COD_FORN INT NOT NULL PRIMARY KEY", "RAZAO_SOCIAL T50", "NOME T50", "UF T2", "CPF T20",
          "INSCRICAO_ESTADUAL T20", "ENDERECO T50", "NUMERO T10", "BAIRRO T50", "CIDADE T50", "CEP T10",
          "TELEFONE T20", "COD_UF T2", "COD_CIDADE T7", "FLG_TIPO_PESSOA T1", "COD_LOJA INT"},
         {"IX_FORNECEDOR_CPF(CPF)", "IX_FORNECEDOR_NOME(NOME)"}},
        {"PRODUTO",
         {"COD_LOJA INT",
          "COD_PROD INT NOT NULL PRIMARY KEY",
          "CODIGO_BARRAS T20",
          "BARRAS_EMBALAGEM T20",
          "DESCRICAO T100",
          "CHK_ATIVO T1",
          "FLG_UNIDADE_VENDA T6",
          "FLG_UNIDADE_COMPRA T6",
          "VLR_FATOR_CONV_COMPRA FLOAT",
          "VLR_PRECO DECIMAL(18,4)",
          "VLR_PRECO_PROMOCAO DECIMAL(18,4)",
          "DATA_PROM_INICIAL DATETIME",
          "DATA_PROM_FINAL DATETIME",
          "FLG_SITUACAO_TRIB T3",
          "COD_ICMS INT",
          "COD_DEPART INT",
          "COD_SUBDEPART INT",
          "COD_GRUPO_FINANC INT",
          "VLR_ULTIMO_CUSTO FLOAT",
          "COD_NCM T10",
          "DATA_ULT_ENTRADA DATETIME",
          "REDUCAO_BASE_ICMS FLOAT",
          "DATA_MUDANCA DATETIME",
          "CUSTO_EMB FLOAT",
          "QTDE_DEPOSITO FLOAT DEFAULT 0",
          "QTDE_ESTOQUE_LOJA FLOAT DEFAULT 0"},
         {"IX_PRODUTO_BARRAS(CODIGO_BARRAS)", "IX_PRODUTO_EMBALAGEM(BARRAS_EMBALAGEM)",
          "IX_PRODUTO_DESCRICAO(DESCRICAO)"}},
        {"CFOP",
         {"COD_CFOP INT NOT NULL PRIMARY KEY", "DESCRICAO T10", "NATUREZA T200"},
         {"IX_CFOP_DESCRICAO(DESCRICAO)"}},
        {"NATUREZA_OPERACAO", {"COD_NATUREZA INT NOT NULL PRIMARY KEY", "DESCRICAO T100", "CFOP T4"}, {}},
        {"PROD_CST",
         {"COD_CST INT NOT NULL PRIMARY KEY", "CST T3", "COD_ORIGEM T1", "COD_TRIBUTACAO T3",
          "DESCRICAO T100", "CHK_SIMPLES_NACIONAL T1", "CST_CRED T3", "CST_N_CRED T3", "CHK_ICMS_ST T1",
          "CHK_CALC_BASE T1", "CHK_CALC_SUBST T1"},
         {"IX_PROD_CST_CST(CST)"}},
        // The ERP's movement types carry their ICMS rules; our upkeep adds its two flags to older ones.
        {"TIPO_MOVIMENTACAO",
         {"COD_TIPO @ID", "DESC_TIPO T200", "CFOP_NORMAL T4", "CFOP_ST T4", "CFOP_FORA_EST T4",
          "CFOP_ST_FORA_EST T4", "FLG_TIPO T1", "CHK_CREDICMS T1 DEFAULT 'F'", "CHK_ICMSDIF T1 DEFAULT 'F'",
          "REDBASE FLOAT DEFAULT 0", "ALQ_ICMS FLOAT DEFAULT 0",
          "CHK_PRIORIZA_VINCULO_ENTRADA T1 DEFAULT 'F'"},
         {}},
        {"ENTRADA_ESTOQUE",
         {"COD_LOJA INT",
          "COD_ENTRADA INT NOT NULL PRIMARY KEY",
          "DATA_ENTRADA DATETIME",
          "HORA DATETIME",
          "FLG_STATUS T1",
          "FLG_STS_DANF T5",
          "VLR_TOTAL FLOAT",
          "VLR_MERCADORIA FLOAT",
          "VLR_FRETE FLOAT",
          "TIPO T10",
          "VLR_DESCONTO FLOAT",
          "VLR_ICMS FLOAT",
          "VLR_ICMS_ST FLOAT",
          "VLR_IPI FLOAT",
          "VLR_BASE_ICMS FLOAT",
          "VLR_BASE_SUB FLOAT",
          "MODELO T5",
          "SERIE T5",
          "SUB_SERIE T5",
          "COD_CFOP INT",
          "VLR_VAL_ICMS FLOAT",
          "VLR_ENCARGOS FLOAT",
          "DOCUMENTO_NF T50",
          "COD_FORN INT",
          "PRAZO INT",
          "VLR_BONIFICACAO FLOAT",
          "PRAZOPAG T50",
          "DATA_EMIS DATETIME",
          "VLR_DAE FLOAT",
          "VLR_COFINS FLOAT",
          "VLR_PIS FLOAT",
          "VLR_OUTAS_DESP FLOAT",
          "VLR_SEGURO FLOAT",
          "VLR_FCP_DOCUMENTO FLOAT",
          "VLR_FCPST_DOCUMENTO FLOAT",
          "CHAVE_NFE T44"},
         {"IX_ENTRADA_ESTOQUE_CHAVE(CHAVE_NFE)", "IX_ENTRADA_ESTOQUE_DOC(DOCUMENTO_NF, COD_FORN)"}},
        {"ITEMS_ENTRADA",
         {"ID_ENT_ITEM @ID",
          "COD_LOJA INT",
          "COD_ENTRADA INT NOT NULL",
          "COD_ITEM_ENTRADA INT NOT NULL",
          "DATA_ENTRADA DATETIME",
          "COD_PROD INT",
          "QUANTIDADE FLOAT",
          "VLR_CUSTO FLOAT",
          "VLR_TOTAL FLOAT",
          "VLR_TOTAL_BRUTO FLOAT",
          "ICMS FLOAT",
          "ICMSSUB FLOAT",
          "COD_GRUPO_FINANC INT",
          "VLR_CUSTOANT FLOAT",
          "BASEICM FLOAT",
          "REDBASEICM FLOAT",
          "VLR_IPI FLOAT",
          "CST T3",
          "COD_CFOP INT",
          "VLR_DESC_INDIVIDUAL FLOAT",
          "VLR_DESCONTO FLOAT",
          "VLR_OUTRAS_DESPESAS FLOAT",
          "VLR_BASE_FCP_DOCUMENTO FLOAT",
          "PERC_FCP_DOCUMENTO FLOAT",
          "VLR_FCP_DOCUMENTO FLOAT",
          "VLR_BASE_FCPST_DOCUMENTO FLOAT",
          "PERC_FCPST_DOCUMENTO FLOAT",
          "VLR_FCPST_DOCUMENTO FLOAT",
          "PERC_PST_DOCUMENTO FLOAT",
          "VLR_ICMS_SUBSTITUTO_DOCUMENTO FLOAT",
          "VLR_BASE_ICMSST_RET_DOCUMENTO FLOAT",
          "VLR_ICMSST_RET_DOCUMENTO FLOAT",
          "CHK_ESTOQUE T1",
          "CHK_EXCLUIDO T1"},
         // The accounting rows refer to (COD_ITEM_ENTRADA, COD_ENTRADA): the pair is a key.
         {"UNIQUE UK_ITEMS_ENTRADA_ITEM(COD_ITEM_ENTRADA, COD_ENTRADA)",
          "IX_ITEMS_ENTRADA_ENTRADA(COD_ENTRADA)", "IX_ITEMS_ENTRADA_PROD(COD_PROD)"}},
        {"PRODUTO_MOVIMENTACAO",
         {"ID @ID", "DATA_SERVER DATETIME", "DATA DATETIME", "COD_ESTOQUE INT", "COD_PROD INT",
          "QUANTIDADE DECIMAL(18,3)", "FLG_TIPO_MOV T1", "ORIGEM_TABELA INT", "ORIGEM_TELA T50",
          "DOCUMENTO_NOTA INT", "DOCUMENTO_ITEM INT", "CHK_PROD_ESTOQUE T1 DEFAULT 'F'"},
         {"IX_PRODUTO_MOVIMENTACAO_DOC(DOCUMENTO_NOTA, DOCUMENTO_ITEM)"}},
        {"PEDIDO_COMPRA",
         {"ID @ID", "NUM_PED INT NOT NULL", "COD_FORN INT", "COD_PROD INT", "DESCRICAO T100",
          "QTDE_PED FLOAT", "VLR_CUSTO_PRD FLOAT", "FLG_UNIDADE T6", "DATA_GRV DATETIME",
          "DATA_PREV_ENTREGA DATETIME"},
         {"IX_PEDIDO_COMPRA_NUM(NUM_PED)"}},
        {"EST_TIPO", {"COD_TIPO_ESTOQUE INT NOT NULL PRIMARY KEY", "DESCRICAO T50", "CHK_ATIVO T1"}, {}},
        {"EST_CFG_PRODUTO_EXECAO",
         {"ID @ID", "COD_PROD INT", "COD_TIPO_ESTOQUE INT", "CHK_ALTERA T1"},
         {"IX_EST_CFG_PRODUTO(COD_PROD)"}},
        {"EST_CFG_DEPARTAMENTO",
         {"ID @ID", "COD_DEPART INT", "COD_SUB_DEPART INT", "COD_TIPO_ESTOQUE INT", "CHK_ALTERA T1"},
         {}},
        {"FUNCIONARIO", {"COD_FUNC INT NOT NULL PRIMARY KEY", "NOME T100", "FUNCAO T50"}, {}},
    };
    return t;
}

// Neither key index is UNIQUE, so several rows may carry the same chnfe or chave_nfe.
const std::vector<Tabela>& tabelasNFe() {
    static const std::vector<Tabela> t = {
        {"xml_nfedistribuicao",
         {"id @ID", "nsu INT", "data DATETIME", "descricao T150", "chnfe T44", "valor_nf FLOAT", "cnpj T20",
          "cnpj_loja T20", "multilojas_id INT", "tipo_operacao T20", "schema_str T30", "flg_manifestacao T1",
          "tipo_manifestacao T40"},
         {"IX_XML_NFEDISTRIBUICAO_CHNFE(chnfe)", "IX_XML_NFEDISTRIBUICAO_DATA(data)",
          "IX_XML_NFEDISTRIBUICAO_NSU(nsu)"}},
        {"xml_documento",
         {"autonum @ID", "chave_nfe T44", "documento_xml XML"},
         {"IX_XML_DOCUMENTO_CHAVE(chave_nfe)"}},
    };
    return t;
}

// This LOJA differs from the one in tabelasLoja: its key is ID, not COD_LOJA. Because an existing
// table is kept, creating both schemas in one database would leave only the first LOJA, so the
// store list needs a database of its own.
const std::vector<Tabela>& tabelasLojas() {
    static const std::vector<Tabela> t = {
        {"LOJA",
         {"ID INT NOT NULL PRIMARY KEY", "CNPJ T20", "NOME T50", "INSTANCIA T100", "FLG_EMPRESA_REAL T1",
          "NOME_BANCO T50", "CHK_PRINCIPAL T1", "FLG_ATIVO T1"},
         {}},
    };
    return t;
}

// Replaces the shorthand inside a copy, so the text around it survives: "CHK_CREDICMS T1 DEFAULT
// 'F'" becomes the name, the dialect's text type for 1 character and the same default.
QString coluna(const Dialect& d, const QString& decl) {
    // T has to begin a word and be followed by digits alone. That keeps column names out: in
    // "DESC_TIPO T200" only T200 matches, since the underscore makes DESC_TIPO a single word.
    static const QRegularExpression texto(QStringLiteral(R"(\bT(\d+)\b)"));
    // Case-sensitive and bound to whole words, so "documento_xml XML" has its type replaced and
    // its name kept.
    static const QRegularExpression xml(QStringLiteral(R"(\bXML\b)"));
    QString c = decl;
    c.replace(QStringLiteral("@ID"), d.colunaIdentidade());
    for (QRegularExpressionMatch m = texto.match(c); m.hasMatch();) {
        const QString tipo = d.tipoTexto(m.captured(1).toInt());
        // The match holds its own copy of the text it searched, so its positions still describe
        // the old string while c changes.
        c.replace(m.capturedStart(), m.capturedLength(), tipo);
        // Resumes behind the inserted type, so the new text is not searched again. In "CNPJ T20"
        // the match starts at 5; a replacement of 11 characters moves the next search to 16.
        m = texto.match(c, m.capturedStart() + tipo.size());
    }
    c.replace(xml, d.tipoXml());
    return c;
}

// Puts the indexes of a table directly behind its creation, because an index can only be made on a
// table that exists. Callers must keep the order of the list.
QStringList comandos(const Dialect& d, const std::vector<Tabela>& tabelas) {
    QStringList r;
    for (const Tabela& t : tabelas) {
        const QString nome = QString::fromLatin1(t.nome);
        QStringList cols;
        for (const char* c : t.colunas)
            cols << coluna(d, QString::fromLatin1(c));
        // The declarations become one parenthesised list; EST_TIPO, for instance, gives
        // "(COD_TIPO_ESTOQUE INT NOT NULL PRIMARY KEY, DESCRICAO ..., CHK_ATIVO ...)" with the
        // dialect's text types in the gaps.
        r << d.criaTabelaSeAusente(nome,
                                   QLatin1Char('(') + cols.join(QStringLiteral(", ")) + QLatin1Char(')'));
        for (const char* ix : t.indices) {
            QString def = QString::fromLatin1(ix);
            const bool unico = def.startsWith(QLatin1String("UNIQUE "));
            // Drops the seven characters of "UNIQUE ", blank included, so that def starts with the
            // index name in both cases.
            if (unico) def = def.mid(7);
            const qsizetype p = def.indexOf(QLatin1Char('('));
            // The column list keeps its parentheses: "IX_CFOP_DESCRICAO(DESCRICAO)" is cut at 17
            // into the name and "(DESCRICAO)".
            r << d.criaIndiceSeAusente(unico, def.left(p), nome, def.mid(p));
        }
    }
    return r;
}

// Runs the statements in list order. The first error leaves by exception before the commit is
// reached, so a partly built schema is not committed here.
void cria(Database& db, const QStringList& lista) {
    Transaction t(db);
    for (const QString& c : lista)
        db.executa(c);
    t.commit();
}

} // namespace

// Reads only the dialect of db and executes nothing, which is why a const Database is enough.
QStringList ComandosEsquemaLoja(const Database& db) {
    return comandos(db.dialect(), tabelasLoja());
}
// Gives six statements: xml_nfedistribuicao, its three indexes, xml_documento and its one index.
QStringList ComandosEsquemaNFe(const Database& db) {
    return comandos(db.dialect(), tabelasNFe());
}
// Gives a single statement, as the one table of this list has no index.
QStringList ComandosEsquemaLojas(const Database& db) {
    return comandos(db.dialect(), tabelasLojas());
}

// Has to come before the upkeep: that adds columns to ENTRADA_ESTOQUE, ITEMS_ENTRADA and others
// with ALTER TABLE, and a missing table would turn those steps into entries of falhas.
void CriaEsquemaLoja(Database& db) {
    cria(db, ComandosEsquemaLoja(db));
}
void CriaEsquemaNFe(Database& db) {
    cria(db, ComandosEsquemaNFe(db));
}
// Creates the table without rows; the stores have to be inserted by the caller.
void CriaEsquemaLojas(Database& db) {
    cria(db, ComandosEsquemaLojas(db));
}

} // namespace tarvix::data
