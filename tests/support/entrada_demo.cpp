/*
 * Builds a demo installation in a temporary folder and makes NF-e invoices for it out of the
 * products its main store really has. The constructor creates the data and loads the product list;
 * nota() then turns a list of Vinculo values into an XML file and a row in the NF-e database.
 * sessao() starts the application on the same folder, and conta() looks at the results through a
 * connection of its own.
 */
#include "support/entrada_demo.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "data/conexao_adm.h"
#include "data/database.h"
#include "data/dm_dados.h"
#include "demo/assinatura_demo.h"

#include <QDir>
#include <QFile>

namespace tarvix::teste {

namespace {

// Opens a new connection that closes when the returned pointer goes away, so callers hold no file
// between steps.
std::unique_ptr<data::Database> abre(const PastaPrograma& programa, const QString& banco) {
    data::ParametrosConexao p;
    p.servidor = programa.arquivo(QStringLiteral("dados"));
    p.banco = banco;
    return std::make_unique<data::Database>(p);
}

} // namespace

// The seed and the base date are constants, so the installation does not depend on the day the
// tests run.
DemoEntrada::DemoEntrada(int lojas) {
    demo::OpcoesDemo o;
    o.lojas = lojas;
    o.produtos = 300;
    o.notas = 12;
    o.semente = 7;
    o.dataBase = QDate(2026, 11, 30);
    o.itensMaximo = 6;
    o.gravaArquivos = false;
    resumo = demo::CriaDemo(programa.caminho(), o);
    auto db = abre(programa, demo::NomeBancoDemo(1));
    cnpjLoja = common::SoNumeros(db->escalar(QStringLiteral("SELECT CNPJ FROM LOJA")).toString());
    // The fixed order makes the choice of products repeatable: item i of an invoice takes entry i
    // of this list.
    data::Query q = db->consulta(QStringLiteral(R"(
        SELECT COD_PROD, CODIGO_BARRAS, DESCRICAO, COD_NCM
          FROM PRODUTO
         WHERE CHK_ATIVO = 'T' AND FLG_UNIDADE_VENDA = 'UN' AND CODIGO_BARRAS <> ''
         ORDER BY COD_PROD)"));
    while (q.next())
        produtos.push_back({q.inteiro(0), q.texto(1), q.texto(2), q.texto(3)});
}

DemoEntrada::Nota DemoEntrada::nota(int numero, const std::vector<Vinculo>& itens, const Opcoes& opcoes) {
    const double frete = opcoes.frete;
    const QString& destinatario = opcoes.destinatario;
    demo::NotaNFe n;
    n.dhEmi = QDateTime(QDate(2026, 11, 20), QTime(10, 30));
    n.nNF = numero;
    // Keeps the numeric code at the eight digits an NF-e asks for: invoice 5 gets 10000005.
    n.cNF = 10000000 + numero;
    n.emitente = demo::FornecedorExemplo();
    if (!opcoes.emitente.isEmpty()) n.emitente.CNPJ = opcoes.emitente;
    n.ibsCbs = opcoes.ibsCbs;
    n.destinatario = demo::DestinatarioExemplo(destinatario.isEmpty() ? cnpjLoja : destinatario);
    n.vFrete = frete;
    // Carrier and freight mode are filled in only for an invoice that has freight.
    if (frete > 0) {
        n.modFrete = 0;
        n.transporta = demo::TransportadoraExemplo();
    }
    for (size_t i = 0; i < itens.size(); ++i) {
        // Wraps around when there are more items than products: with 40 products, item 41 bills
        // the first one again.
        const Produto& p = produtos.at(i % produtos.size());
        demo::ItemNFe x;
        x.cProd = QStringLiteral("F-%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        x.cEAN = p.barras;
        x.xProd = p.descricao;
        x.NCM = p.ncm;
        x.CFOP = QStringLiteral("6102");
        x.uCom = QStringLiteral("UN");
        // Quantities cycle through 1 to 4 and prices through 3.50 to 9.50, so neighbouring items
        // differ. For i = 9 that is 2 units at 5.50.
        x.qCom = double(1 + i % 4);
        x.vUnCom = 3.5 + double(i % 7);
        x.pICMS = 12;
        switch (itens[i]) {
        case Vinculo::Produto:
            break;
        case Vinculo::NcmDiferente:
            x.NCM = QStringLiteral("21069090");
            break;
        // Invoice number and item index make the code unique: invoice 3, i = 2 gives
        // 7909990003002. It keeps 13 digits for numbers up to 9999 with fewer than 1000 items.
        case Vinculo::SemProduto:
            // A GTIN prefix no demo product uses.
            x.cEAN = QStringLiteral("790999%1").arg(numero * 1000 + int(i), 7, 10, QLatin1Char('0'));
            x.xProd = QStringLiteral("PRODUTO NOVO DO FORNECEDOR %1").arg(i + 1);
            break;
        case Vinculo::SemGtin:
            x.cEAN = QStringLiteral("SEM GTIN");
            break;
        }
        n.itens.push_back(x);
    }
    Nota r;
    r.gerada = demo::GeraNFe(n);
    if (opcoes.acrescimoTotal != 0) {
        // The old total has to be formatted before vNF changes, since it is the text to look for.
        // With 100.00 and an addition of 5, the XML then says 105.00 while the items still add up
        // to the former amount.
        const QString total = QStringLiteral("<vNF>%1</vNF>").arg(r.gerada.vNF, 0, 'f', 2);
        r.gerada.vNF += opcoes.acrescimoTotal;
        r.gerada.xml.replace(total, QStringLiteral("<vNF>%1</vNF>").arg(r.gerada.vNF, 0, 'f', 2));
        // Signed again, as the issuer's system would: the difference is the point, not a tampered file.
        r.gerada.xml = demo::AssinaNFe(r.gerada.xml).xml;
    }
    QDir().mkpath(programa.arquivo(QStringLiteral("XMLs")));
    r.arquivo = programa.arquivo(QStringLiteral("XMLs/%1-procNFe.xml").arg(r.gerada.chave));
    QFile f(r.arquivo);
    if (!f.open(QIODevice::WriteOnly)) throw common::Erro(QStringLiteral("Não gravou ") + r.arquivo);
    f.write(r.gerada.xml.toUtf8());
    f.close();
    // The database gets the final XML, the same text as the file, after any change of total and
    // new signature.
    abre(programa, data::BancoNFe)
        ->executa(QStringLiteral("INSERT INTO xml_documento (documento_xml, chave_nfe) VALUES (?, ?)"),
                  data::Valores{r.gerada.xml, r.gerada.chave});
    return r;
}

// Returns a session already started. It is handed a pointer to `interacao`, which must therefore
// outlive it.
std::unique_ptr<app::Sessao> DemoEntrada::sessao(common::Interacao& interacao) const {
    app::OpcoesSessao o;
    o.interacao = &interacao;
    o.pastaPrograma = programa.caminho();
    o.pastaDocumentos = programa.arquivo(QStringLiteral("Documentos"));
    auto s = std::make_unique<app::Sessao>(o);
    s->Inicia();
    return s;
}

// Returns the value the query yields, so the SQL does the counting itself, as in SELECT COUNT(*).
// The separate connection sees only what the session has committed.
int DemoEntrada::conta(const QString& sql) const {
    return abre(programa, demo::NomeBancoDemo(1))->escalar(sql).toInt();
}

// Changes the row through the session's own connection. An unknown `codTipo` matches no row and
// changes nothing.
void TipoSemDiferencaIcms(app::Sessao& sessao, int codTipo) {
    sessao.dm->Conexao.executa(
        QStringLiteral("UPDATE TIPO_MOVIMENTACAO SET CHK_ICMSDIF = 'F' WHERE COD_TIPO = ?"),
        data::Valores{codTipo});
}

} // namespace tarvix::teste
