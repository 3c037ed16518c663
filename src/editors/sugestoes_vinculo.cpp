/*
 * Ranks the store's own products for invoice items that still have no product, and applies the
 * suggestion the user accepts. Carrega reads products, links and supplier names and hands them to
 * Define, which builds the in-memory indexes; until one of the two has run, Sugere returns empty
 * lists. For each item, Sugere gathers reasons from barcodes, known links, earlier entries and
 * description likeness, keyed by product index, then merges them into one confidence and asks
 * Fator for the conversion factor. SugereDocumento does this for a whole entry with one history
 * read, and AceitaSugestao writes the chosen product and factor back to the document.
 */
#include "editors/sugestoes_vinculo.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "data/consultas.h"
#include "data/dm_dados.h"
#include "editors/vinculo_produto.h"
#include "entry/documento_entrada.h"
#include "nfe/leitor_nfe.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace tarvix::editors {

namespace {

// How strongly each reason alone points at a product.
constexpr double ConfiancaGtin = 0.97;
// These values are not final scores: Sugere combines the reasons of a product as 1 minus the
// product of (1 - confidence). A value of 1 here would make every other reason for that product
// irrelevant.
constexpr double ConfiancaEmbalagem = 0.95;
constexpr double ConfiancaVinculoProprio = 0.93;
constexpr double ConfiancaOutraLoja = 0.9;
constexpr double ConfiancaGtinOutroFornecedor = 0.9;
constexpr double ConfiancaHistorico = 0.9;
constexpr double ConfiancaRenomeado = 0.85;
// A supplier's own code says little about another supplier's goods: codes such as "1001" repeat.
constexpr double ConfiancaCodigoOutroFornecedor = 0.3;
// Descriptions less alike than this suggest nothing.
constexpr double SemelhancaMinima = 0.3;
// Products whose words meet the item's best that are compared in full.
constexpr size_t Finalistas = 40;
// Abbreviations tried per word ("PARBOIL" for "PARBOILIZADO").
constexpr int Expansoes = 8;

// The key a code is compared by: a GTIN in its 14-digit form, any other code as the link table keeps it.
// "SEM GTIN" is no code at all.
QString Chave(const QString& codigo) {
    // The G and C prefixes keep the two kinds of code apart in one index, and Sugere reads the
    // prefix to tell a GTIN match from a supplier code match. A supplier code that is itself a
    // valid GTIN gets the G key, so it also meets links stored under that barcode.
    const QString g = GtinComparavel(codigo.trimmed());
    if (!g.isEmpty()) return QStringLiteral("G") + g;
    const QString c = data::CodigoFabricante(codigo).trimmed();
    if (c.isEmpty() || c == QLatin1String("0") ||
        c.compare(QLatin1String("SEM GTIN"), Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("C") + c;
}

// The keys of an item's codes: its GTINs only when valid (a wrong check digit names no product), then
// the supplier's code.
QStringList ChavesItem(const ItemSugestao& item) {
    // GTINs go in first because Fator walks the keys in this order and takes the first factor of
    // this supplier that it meets.
    QStringList r;
    for (const QString& g : {item.ean, item.eanTrib}) {
        const QString c = GtinComparavel(g.trimmed());
        // An invalid barcode is dropped here and does not go through Chave, which would turn it
        // into a C key and match it as a supplier code.
        if (!c.isEmpty()) r << QStringLiteral("G") + c;
    }
    const QString k = Chave(item.codigo);
    if (!k.isEmpty()) r << k;
    // A supplier that uses the GTIN as its own code would otherwise have the same links visited
    // twice.
    r.removeDuplicates();
    return r;
}

// One piece of evidence for a product. The text is shown to the user and also serves as the
// identity by which repeated evidence is dropped.
struct Motivo {
    double confianca;
    QString texto;
};

// What has been gathered for one product. The likeness stays 0 unless the description step reaches
// the product, and it only breaks ties between equal confidences.
struct Candidato {
    std::vector<Motivo> motivos;
    double semelhanca = 0;
};

// Rounds to a whole percentage, so 0.846 becomes "85".
QString Percentual(double v) {
    return QString::number(int(std::lround(v * 100)));
}

} // namespace

// Unlike the product side built in Define, the ids keep the order of the words and are not sorted:
// Sugere pairs position w here with word w of the description. A word that no product uses becomes
// -1 and still holds its place.
SugestoesVinculo::Palavras SugestoesVinculo::Indexa(const DescricaoProduto& d) const {
    Palavras p;
    for (const QString& w : d.palavras) {
        const auto it = m_ids.constFind(w);
        p.ids.push_back(it == m_ids.cend() ? -1 : it.value());
    }
    p.medida = d.medida;
    p.embalagem = d.embalagem;
    p.unidades = d.Unidades();
    return p;
}

// Replaces everything held before, so pointers obtained from Produto stop being valid. The indexes
// store positions in m_produtos and m_vinculos, so those vectors must not be reordered or
// shortened without rebuilding all of them here.
void SugestoesVinculo::Define(std::vector<ProdutoSugestao> produtos, std::vector<VinculoConhecido> vinculos,
                              std::map<QString, QString> fornecedores) {
    m_produtos = std::move(produtos);
    m_vinculos = std::move(vinculos);
    m_fornecedores = std::move(fornecedores);
    m_porCodigo.clear();
    m_porGtin.clear();
    m_porEmbalagem.clear();
    m_vinculosPorCodigo.clear();
    m_vinculosPorProduto.clear();
    m_ids.clear();
    m_textos.clear();
    m_postagens.clear();
    m_palavras.clear();

    // Runs parallel to m_produtos: one entry per product, at the same index, even when the
    // description has no words.
    m_palavras.reserve(m_produtos.size());
    for (size_t i = 0; i < m_produtos.size(); ++i) {
        const ProdutoSugestao& p = m_produtos[i];
        // If a product code is repeated, the later row replaces the earlier one in this index.
        m_porCodigo.insert(p.COD_PROD, int(i));
        const QString g = GtinComparavel(p.CODIGO_BARRAS.trimmed());
        if (!g.isEmpty()) m_porGtin[g].push_back(int(i));
        const QString e = GtinComparavel(p.BARRAS_EMBALAGEM.trimmed());
        if (!e.isEmpty()) m_porEmbalagem[e].push_back(int(i));

        const DescricaoProduto d = DescricaoProduto::De(p.DESCRICAO);
        Palavras pal;
        for (const QString& w : d.palavras) {
            auto it = m_ids.find(w);
            if (it == m_ids.end()) {
                // The new id is the current length of m_textos, so the text and its posting list
                // must be appended together to stay aligned with it.
                it = m_ids.insert(w, int(m_textos.size()));
                m_textos.push_back(w);
                m_postagens.emplace_back();
            }
            pal.ids.push_back(it.value());
        }
        // Semelhanca uses binary search on these ids, so they must be sorted. Removing repeats
        // makes a product appear once in each word's posting list, so a doubled word does not
        // count as two products in the weights.
        std::sort(pal.ids.begin(), pal.ids.end());
        pal.ids.erase(std::unique(pal.ids.begin(), pal.ids.end()), pal.ids.end());
        for (int id : pal.ids)
            m_postagens[size_t(id)].push_back(int(i));
        pal.medida = d.medida;
        pal.embalagem = d.embalagem;
        pal.unidades = d.Unidades();
        m_palavras.push_back(std::move(pal));
    }
    // With 1000 products, a word found in one of them weighs log(1001), about 6.9, and a word
    // found in 500 weighs log(3), about 1.1. Every id was created by a product holding it, so the
    // posting lists are not empty and the division is valid. This has to run after all products
    // are indexed.
    const double n = double(std::max<size_t>(1, m_produtos.size()));
    m_pesos.resize(m_textos.size());
    for (size_t id = 0; id < m_textos.size(); ++id)
        m_pesos[id] = std::log(1 + n / double(m_postagens[id].size()));
    m_ordemAlfabetica.resize(m_textos.size());
    for (size_t id = 0; id < m_textos.size(); ++id)
        m_ordemAlfabetica[id] = int(id);
    // Sorted text puts all words with the same beginning side by side, which lets Sugere find the
    // expansions of an abbreviation with one lower_bound.
    std::sort(m_ordemAlfabetica.begin(), m_ordemAlfabetica.end(),
              [&](int a, int b) { return m_textos[size_t(a)] < m_textos[size_t(b)]; });

    for (size_t i = 0; i < m_vinculos.size(); ++i) {
        VinculoConhecido& v = m_vinculos[i];
        // Reduced to digits because Sugere and Fator compare it directly with the supplier's
        // digits.
        v.cnpj = common::SoNumeros(v.cnpj);
        const QString k = Chave(v.codigo);
        // A link without a usable code cannot be found by code, but it still enters the index by
        // product, where Fator can use its factor.
        if (!k.isEmpty()) m_vinculosPorCodigo[k].push_back(int(i));
        m_vinculosPorProduto[v.produto].push_back(int(i));
    }
    m_carregado = true;
}

// Everything is read into local vectors and handed to Define at the end. If reading this store's
// own tables throws, the data loaded earlier stays in place.
void SugestoesVinculo::Carrega(data::TDMDados& dm) {
    data::Database& db = dm.Conexao;
    std::vector<ProdutoSugestao> produtos;
    {
        data::Query q = db.consulta(QStringLiteral(R"(
            SELECT COD_PROD, CODIGO_BARRAS, BARRAS_EMBALAGEM, DESCRICAO, COD_NCM, FLG_UNIDADE_VENDA,
                   FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA
              FROM PRODUTO
             WHERE CHK_ATIVO = 'T')"));
        while (q.next()) {
            ProdutoSugestao p;
            p.COD_PROD = q.inteiro(0);
            p.CODIGO_BARRAS = q.texto(1);
            p.BARRAS_EMBALAGEM = q.texto(2);
            p.DESCRICAO = q.texto(3);
            p.COD_NCM = common::SoNumeros(q.texto(4));
            // Units are trimmed and put in upper case because Fator compares them for equality
            // with the item's unit in the same form. Data passed straight to Define must already
            // look like this, and the NCM must be digits.
            p.FLG_UNIDADE_VENDA = q.texto(5).trimmed().toUpper();
            p.FLG_UNIDADE_COMPRA = q.texto(6).trimmed().toUpper();
            p.VLR_FATOR_CONV_COMPRA = q.real(7);
            produtos.push_back(std::move(p));
        }
    }
    std::vector<VinculoConhecido> vinculos;
    auto leVinculos = [&](const QString& tabela, const QString& loja) {
        data::Query q = db.consulta(QStringLiteral(R"(
            SELECT COD_FABRICANTE, CNPJ, COD_INTERNO, FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA
              FROM %1)")
                                        .arg(tabela));
        while (q.next()) {
            VinculoConhecido v;
            v.codigo = q.texto(0);
            v.cnpj = q.texto(1);
            v.produto = q.inteiro(2);
            v.unidade = q.texto(3).trimmed().toUpper();
            // A null factor becomes 0, which Fator skips as not set.
            v.fator = q.valor(4).isNull() ? 0 : q.real(4);
            v.loja = loja;
            vinculos.push_back(std::move(v));
        }
    };
    // This store's links are read first, so they come first in each index list. Fator therefore
    // meets a local factor before one from another store under the same key.
    leVinculos(QStringLiteral("PROD_ENT_NFE"), {});
    const common::TConfigSistema& cfg = dm.ConfigSistema;
    if (cfg.MultiEmpresa && cfg.Empresas) {
        // The product codes are the business's: a link made in another store names the same product here.
        for (const auto& e : cfg.Empresas->Empresas) {
            // The current database is skipped because its links were read above; reading it again
            // would present them as another store's.
            if (!e || e->NomeBanco.isEmpty() ||
                e->NomeBanco.compare(db.parametros().banco, Qt::CaseInsensitive) == 0)
                continue;
            try {
                leVinculos(db.tabelaDe(e->NomeBanco, QStringLiteral("PROD_ENT_NFE")),
                           e->Fantasia.isEmpty() ? e->NomeBanco : e->Fantasia);
            } catch (const common::Erro&) {
                // A store out of reach only gives fewer suggestions.
            }
        }
    }
    std::map<QString, QString> fornecedores;
    {
        data::Query q = db.consulta(QStringLiteral("SELECT CPF, NOME, RAZAO_SOCIAL FROM FORNECEDOR"));
        while (q.next()) {
            // When both names are blank the entry stays empty, and NomeFornecedor shows the
            // formatted CNPJ instead.
            const QString nome = q.texto(1).trimmed().isEmpty() ? q.texto(2).trimmed() : q.texto(1).trimmed();
            fornecedores[common::SoNumeros(q.texto(0))] = nome;
        }
    }
    Define(std::move(produtos), std::move(vinculos), std::move(fornecedores));
}

// Works in two passes: the store's database tells which product each item number was entered as,
// and the invoice XML tells the supplier's code, barcode and description for that number. The item
// number joins the two.
std::vector<ItemHistorico> SugestoesVinculo::Historico(data::TDMDados& dm, int codFornecedor, int entradas) {
    std::vector<ItemHistorico> r;
    if (codFornecedor <= 0) return r;
    std::vector<std::pair<int, QString>> notas; // entry, key
    std::map<int, std::map<int, int>> produtos; // entry -> item number -> product
    {
        data::Query q = dm.Conexao.consulta(QStringLiteral(R"(
            SELECT E.COD_ENTRADA, E.CHAVE_NFE, I.COD_ITEM_ENTRADA, I.COD_PROD
              FROM ENTRADA_ESTOQUE E
              JOIN ITEMS_ENTRADA I ON I.COD_ENTRADA = E.COD_ENTRADA
             WHERE E.COD_FORN = ? AND E.CHAVE_NFE IS NOT NULL
             ORDER BY E.COD_ENTRADA DESC)"),
                                            data::Valores{codFornecedor});
        while (q.next()) {
            const int entrada = q.inteiro(0);
            if (produtos.count(entrada) == 0) {
                // Rows come newest entry first and grouped by entry, so the first row of an entry
                // beyond the limit ends the reading. Without that order the cut could leave an
                // entry with part of its items.
                if (int(notas.size()) >= entradas) break;
                notas.emplace_back(entrada, q.texto(1));
            }
            produtos[entrada][q.inteiro(2)] = q.inteiro(3);
        }
    }
    for (const auto& [entrada, chave] : notas) {
        try {
            const std::optional<data::TDocumentoXml> xml = data::qrExportarXML(dm.ConexaoNFE, chave);
            // Entries whose XML is not stored are passed over, though they still count towards the
            // limit of entries.
            if (!xml || xml->documento_xml.isEmpty()) continue;
            nfe::TNFe nota;
            nfe::CarregaTextXML(xml->documento_xml, nota);
            const std::map<int, int>& itens = produtos[entrada];
            for (const nfe::TProduto& p : nota.Produtos) {
                const auto it = itens.find(p.NumItem);
                // Skips invoice items that have no row in the entry or were entered without a
                // product.
                if (it == itens.end() || it->second == 0) continue;
                r.push_back({p.Codigo, p.CodigoEAN, p.Descricao, it->second, entrada});
            }
        } catch (const common::Erro&) {
            // An invoice that cannot be read teaches nothing.
        }
    }
    return r;
}

// Returns null for a code that is not indexed, such as an inactive product after Carrega. The
// pointer refers to an element of m_produtos and lasts until the next Define or Carrega.
const ProdutoSugestao* SugestoesVinculo::Produto(int codProd) const {
    const auto it = m_porCodigo.constFind(codProd);
    return it == m_porCodigo.cend() ? nullptr : &m_produtos[size_t(it.value())];
}

QString SugestoesVinculo::NomeFornecedor(const QString& cnpj) const {
    const auto it = m_fornecedores.find(cnpj);
    return it != m_fornecedores.end() && !it->second.isEmpty() ? it->second : common::FormataCNPJCPF(cnpj);
}

// Twice the shared weight over the total weight of both sides. Item words weighing 3 and 2 against
// a product with the same words plus one weighing 1 give 2 * 5 / (5 + 6), about 0.91. The ids of
// `b` must be sorted; those of `a` must be in the order used to build `expandidas`.
double SugestoesVinculo::Semelhanca(const Palavras& a, const std::vector<int>& expandidas,
                                    const Palavras& b) const {
    // expandidas: per word of `a`, its abbreviation matches in a flat list after a -2 separator.
    double pesoA = 0, pesoB = 0, comum = 0;
    for (int id : b.ids)
        pesoB += Peso(id);
    // An unknown word weighs as much as one found in a single product, so words the store does not
    // use pull the likeness down.
    const double pesoDesconhecida = std::log(1 + double(std::max<size_t>(1, m_produtos.size())));
    size_t k = 0;
    for (int id : a.ids) {
        double melhor = 0;
        double peso = id >= 0 ? Peso(id) : pesoDesconhecida;
        if (id >= 0 && std::binary_search(b.ids.begin(), b.ids.end(), id)) melhor = Peso(id);
        for (; k < expandidas.size() && expandidas[k] != -2; ++k) {
            const int e = expandidas[k];
            // An unknown word that may abbreviate known ones weighs no more than the lightest of
            // them. If its one expansion weighs 4 and the product has it, the shared part is 3.6,
            // and two one-word descriptions reach 7.2 / 8 = 0.9 rather than a full match.
            if (id < 0) peso = std::min(peso, Peso(e));
            if (std::binary_search(b.ids.begin(), b.ids.end(), e)) melhor = std::max(melhor, 0.9 * Peso(e));
        }
        // Must advance for every word, including those without expansions, or the next word would
        // read this one's list.
        ++k; // the separator
        pesoA += peso;
        comum += std::min(melhor, peso);
    }
    // Neither description has words, so there is nothing to divide by.
    if (pesoA + pesoB <= 0) return 0;
    double s = 2 * comum / (pesoA + pesoB);
    // Another size is another product, however alike the words.
    if (!a.medida.isEmpty() && !b.medida.isEmpty() && a.medida != b.medida) s *= 0.5;
    // The two reductions multiply: when both size and packaging differ, 0.9 falls to 0.315. A
    // value missing on either side costs nothing.
    if (!a.embalagem.isEmpty() && !b.embalagem.isEmpty() && a.embalagem != b.embalagem) s *= 0.7;
    // The item's ids may repeat while the product's do not, which can push the ratio over 1: a
    // word of weight 1 listed twice against the same word once gives 4 / 3.
    return std::min(1.0, s);
}

// Tries sources from the most specific to the most general and returns the first that applies; the
// result is above 0 in every case. `cnpj` must be digits, as the links keep it.
double SugestoesVinculo::Fator(const QString& cnpj, const ItemSugestao& item, const Palavras& palavras,
                               const ProdutoSugestao& p) const {
    const QString unidade = item.unidade.trimmed().toUpper();
    // A factor kept on a link of the same code to this product, this supplier's first.
    double outro = 0;
    for (const QString& chave : ChavesItem(item)) {
        const auto it = m_vinculosPorCodigo.constFind(chave);
        if (it == m_vinculosPorCodigo.cend()) continue;
        for (int i : it.value()) {
            const VinculoConhecido& v = m_vinculos[size_t(i)];
            if (v.produto != p.COD_PROD || v.fator <= 0) continue;
            if (v.cnpj == cnpj) return v.fator;
            // Another supplier's factor is only remembered, because a later key of the item may
            // still lead to a link of this supplier.
            if (outro == 0) outro = v.fator;
        }
    }
    if (outro > 0) return outro;
    // This supplier's factor for the product in the same unit, under another code.
    const auto porProduto = m_vinculosPorProduto.constFind(p.COD_PROD);
    if (porProduto != m_vinculosPorProduto.cend())
        for (int i : porProduto.value()) {
            const VinculoConhecido& v = m_vinculos[size_t(i)];
            // The unit has to match here because the link is under another code: a factor for a
            // box says nothing about the same product invoiced by the piece.
            if (v.cnpj == cnpj && v.fator > 0 && !unidade.isEmpty() && v.unidade == unidade) return v.fator;
        }
    // If the item comes in CX and the product is bought in CX with factor 12, each invoiced unit
    // is 12 sales units.
    if (!unidade.isEmpty() && unidade == p.FLG_UNIDADE_COMPRA && p.VLR_FATOR_CONV_COMPRA > 0)
        return p.VLR_FATOR_CONV_COMPRA;
    if (!unidade.isEmpty() && unidade == p.FLG_UNIDADE_VENDA) return 1;
    // The unit count read from the item's description is used only when no link or unit of the
    // product settled the factor.
    if (palavras.unidades > 1) return palavras.unidades;
    return p.VLR_FATOR_CONV_COMPRA > 0 ? p.VLR_FATOR_CONV_COMPRA : 1;
}

std::vector<Sugestao> SugestoesVinculo::Sugere(const QString& cnpjFornecedor, const ItemSugestao& item,
                                               const std::vector<ItemHistorico>& historico,
                                               int maximo) const {
    const QString cnpj = common::SoNumeros(cnpjFornecedor);
    // Keyed by index, so evidence from all the steps below lands on the same candidate.
    std::map<int, Candidato> candidatos; // product index -> reasons
    // The same text for the same product counts once, with the confidence it was first given.
    // Changing a text so that it varies more, or less, therefore changes the scores too.
    auto motivo = [&](int indice, double confianca, const QString& texto) {
        std::vector<Motivo>& m = candidatos[indice].motivos;
        for (const Motivo& x : m)
            if (x.texto == texto) return;
        m.push_back({confianca, texto});
    };

    // The GTINs on the products' barcodes.
    std::set<QString> gtins;
    for (const auto& [codigo, tributavel] : {std::pair{item.ean, false}, std::pair{item.eanTrib, true}}) {
        const QString g = GtinComparavel(codigo.trimmed());
        // When both barcodes of the item are the same GTIN, the second adds nothing. The set is
        // also used further down to match barcodes in the history.
        if (g.isEmpty() || !gtins.insert(g).second) continue;
        const QString qual =
            tributavel ? QStringLiteral("mesmo GTIN tributável ") : QStringLiteral("mesmo GTIN ");
        for (int i : m_porGtin.value(g))
            motivo(i, ConfiancaGtin, qual + codigo.trimmed());
        for (int i : m_porEmbalagem.value(g))
            motivo(i, ConfiancaEmbalagem, qual + codigo.trimmed() + QStringLiteral(" (embalagem)"));
    }

    // Links of the item's codes: this supplier's under the other code or in another store, other suppliers'.
    // One link copied into several stores is one piece of evidence: one reason naming the stores, at the
    // confidence of its best copy, so the copies do not add up as if they agreed independently.
    struct Copias {
        int indice = 0;
        double confianca = 0;
        QString texto;
        bool aqui = false;
        QStringList lojas;
    };
    // Copies share product, kind, stored code and supplier. A link of this supplier kept here and
    // in two other stores gives one reason at 0.93; counted separately, the three would reach 1 -
    // 0.07 * 0.1 * 0.1 = 0.9993.
    std::map<std::tuple<int, int, QString, QString>, Copias> porVinculo;
    // Keeps the order in which links were found, which the map's key order would lose.
    std::vector<std::tuple<int, int, QString, QString>> ordemVinculos;
    for (const QString& k : ChavesItem(item)) {
        const bool gtin = k.startsWith(QLatin1Char('G'));
        for (int iv : m_vinculosPorCodigo.value(k)) {
            const VinculoConhecido& v = m_vinculos[size_t(iv)];
            const auto ip = m_porCodigo.constFind(v.produto);
            // The link points to a product that is not indexed, so it cannot be suggested.
            if (ip == m_porCodigo.cend()) continue;
            // 0 is a link of this supplier, 1 another supplier's link by GTIN, 2 another
            // supplier's link by its own code. Only kind 0 distinguishes this store from the
            // others in its confidence.
            const int tipo = v.cnpj == cnpj ? 0 : gtin ? 1 : 2;
            const auto chave = std::make_tuple(ip.value(), tipo, v.codigo, v.cnpj);
            auto [it, novo] = porVinculo.try_emplace(chave);
            Copias& c = it->second;
            if (novo) {
                ordemVinculos.push_back(chave);
                c.indice = ip.value();
                c.texto = tipo == 0 ? QStringLiteral("vinculado por este fornecedor pelo código ") + v.codigo
                          : tipo == 1 ? QStringLiteral("vinculado pelo fornecedor ") + NomeFornecedor(v.cnpj)
                                      : QStringLiteral("código %1 vinculado pelo fornecedor %2")
                                            .arg(v.codigo, NomeFornecedor(v.cnpj));
            }
            const double confianca = tipo == 1          ? ConfiancaGtinOutroFornecedor
                                     : tipo == 2        ? ConfiancaCodigoOutroFornecedor
                                     : v.loja.isEmpty() ? ConfiancaVinculoProprio
                                                        : ConfiancaOutraLoja;
            c.confianca = std::max(c.confianca, confianca);
            if (v.loja.isEmpty())
                c.aqui = true;
            else if (!c.lojas.contains(v.loja))
                c.lojas << v.loja;
        }
    }
    // The text says "na loja" or "nas lojas" when the link exists only elsewhere, and "também"
    // when this store has it too.
    for (const auto& chave : ordemVinculos) {
        const Copias& c = porVinculo[chave];
        QString texto = c.texto;
        if (!c.aqui && c.lojas.size() == 1)
            texto += QStringLiteral(" na loja ") + c.lojas[0];
        else if (!c.aqui && !c.lojas.isEmpty())
            texto += QStringLiteral(" nas lojas ") + c.lojas.join(QStringLiteral(", "));
        else if (c.lojas.size() == 1)
            texto += QStringLiteral(", também na loja ") + c.lojas[0];
        else if (!c.lojas.isEmpty())
            texto += QStringLiteral(", também em %1 outras lojas").arg(c.lojas.size());
        motivo(c.indice, c.confianca, texto);
    }

    // This supplier's earlier entries: the same code, or another code with the same description.
    const DescricaoProduto descricao = DescricaoProduto::De(item.descricao);
    const QString chaveCodigo = Chave(item.codigo);
    for (const ItemHistorico& h : historico) {
        const auto ip = m_porCodigo.constFind(h.produto);
        if (ip == m_porCodigo.cend()) continue;
        const QString chaveH = Chave(h.codigo);
        const QString gtinH = GtinComparavel(h.ean.trimmed());
        // This text carries the entry number, so two entries of the same code are two reasons and
        // together give 0.99. The text for a changed code names the old code only, so repeated
        // entries of it count once.
        if ((!chaveH.isEmpty() && chaveH == chaveCodigo) || (!gtinH.isEmpty() && gtins.count(gtinH)))
            motivo(ip.value(), ConfiancaHistorico,
                   QStringLiteral("lançado com este código na entrada %1").arg(h.entrada));
        else if (!descricao.palavras.isEmpty() &&
                 DescricaoProduto::De(h.descricao).palavras == descricao.palavras)
            motivo(ip.value(), ConfiancaRenomeado,
                   QStringLiteral("código novo do fornecedor: antes %1, mesma descrição").arg(h.codigo));
    }

    // Description: the products sharing the item's weightiest words, then compared in full.
    const Palavras palavras = Indexa(descricao);
    // Flat list read in step with palavras.ids: for each word, the ids it may abbreviate, then -2.
    // It is built once per item and used both for the quick scoring and by Semelhanca.
    std::vector<int> expandidas;
    for (qsizetype w = 0; w < descricao.palavras.size(); ++w) {
        const QString& texto = descricao.palavras[w];
        // Very short words and those starting with a digit would match too many unrelated
        // beginnings.
        if (texto.size() >= 3 && texto[0].isLetter()) {
            auto it = std::lower_bound(m_ordemAlfabetica.begin(), m_ordemAlfabetica.end(), texto,
                                       [&](int id, const QString& t) { return m_textos[size_t(id)] < t; });
            for (int n = 0;
                 it != m_ordemAlfabetica.end() && n < Expansoes && m_textos[size_t(*it)].startsWith(texto);
                 ++it) {
                // The exact word is already counted under its own id, and skipping it does not use
                // up one of the eight expansions.
                if (*it == palavras.ids[size_t(w)]) continue;
                expandidas.push_back(*it);
                ++n;
            }
        }
        // Added even when the word was not expanded: the scoring loop below stops only at this
        // mark and has no bounds check.
        expandidas.push_back(-2);
    }
    // A cheap first score per product, found through the posting lists, so that the full
    // comparison runs on a few finalists and not on the whole store.
    std::vector<float> soma(m_produtos.size(), 0.f);
    std::vector<int> tocados;
    auto acumula = [&](int id, double peso) {
        for (int i : m_postagens[size_t(id)]) {
            // A zero sum means the product was not reached yet, which works because every weight
            // is above zero. Without this test a product would be listed once per matching word.
            if (soma[size_t(i)] == 0.f) tocados.push_back(i);
            soma[size_t(i)] += float(peso);
        }
    };
    {
        size_t k = 0;
        for (int id : palavras.ids) {
            if (id >= 0) acumula(id, Peso(id));
            for (; expandidas[k] != -2; ++k)
                acumula(expandidas[k], 0.9 * Peso(expandidas[k]));
            ++k;
        }
    }
    const size_t finalistas = std::min(Finalistas, tocados.size());
    // Only the leading finalists are put in order; the rest of the list stays unsorted and is not
    // read.
    std::partial_sort(tocados.begin(), tocados.begin() + qsizetype(finalistas), tocados.end(),
                      [&](int a, int b) { return soma[size_t(a)] > soma[size_t(b)]; });
    const QString ncm = common::SoNumeros(item.ncm);
    for (size_t f = 0; f < finalistas; ++f) {
        const int i = tocados[f];
        const double s = Semelhanca(palavras, expandidas, m_palavras[size_t(i)]);
        if (s < SemelhancaMinima) continue;
        const ProdutoSugestao& p = m_produtos[size_t(i)];
        QString texto = QStringLiteral("descrição %1 % parecida").arg(Percentual(s));
        double c = 0.8 * s;
        if (!ncm.isEmpty() && !p.COD_NCM.isEmpty()) {
            const bool mesmo = ncm == p.COD_NCM;
            // For a likeness of 0.8, the same NCM gives 0.78, a different one 0.48, and a missing
            // one on either side 0.64.
            c = mesmo ? 0.1 + 0.85 * s : 0.6 * s;
            texto += mesmo ? QStringLiteral(", mesmo NCM") : QStringLiteral(", NCM diferente");
        }
        motivo(i, c, texto);
        candidatos[i].semelhanca = s;
    }

    std::vector<Sugestao> r;
    std::vector<double> desempate;
    for (auto& [i, cand] : candidatos) {
        std::sort(cand.motivos.begin(), cand.motivos.end(),
                  [](const Motivo& a, const Motivo& b) { return a.confianca > b.confianca; });
        // Reasons that agree add up, each covering part of what the others leave open.
        double resta = 1;
        Sugestao s;
        for (const Motivo& m : cand.motivos) {
            // Reasons of 0.97 and 0.9 leave 0.03 * 0.1 = 0.003 open, a confidence of 0.997. Adding
            // a reason cannot lower the result.
            resta *= 1 - m.confianca;
            s.motivos << m.texto;
        }
        const ProdutoSugestao& p = m_produtos[size_t(i)];
        s.produto = p.COD_PROD;
        s.descricao = p.DESCRICAO;
        // Rounding to three decimals makes nearly equal confidences truly equal, so the likeness
        // can decide between them in the sort below.
        s.confianca = std::round((1 - resta) * 1000) / 1000;
        s.fator = Fator(cnpj, item, palavras, p);
        r.push_back(std::move(s));
        desempate.push_back(cand.semelhanca);
    }
    // Positions are sorted instead of the suggestions because the tie-breaking values live in a
    // parallel vector.
    std::vector<size_t> ordem(r.size());
    for (size_t k = 0; k < ordem.size(); ++k)
        ordem[k] = k;
    std::sort(ordem.begin(), ordem.end(), [&](size_t a, size_t b) {
        if (r[a].confianca != r[b].confianca) return r[a].confianca > r[b].confianca;
        if (desempate[a] != desempate[b]) return desempate[a] > desempate[b];
        // The product code settles the last ties, so the same data gives the same order each time.
        return r[a].produto < r[b].produto;
    });
    std::vector<Sugestao> melhores;
    // A `maximo` of zero or less gives an empty list.
    for (size_t k = 0; k < ordem.size() && int(melhores.size()) < maximo; ++k)
        melhores.push_back(std::move(r[ordem[k]]));
    return melhores;
}

// Items for which nothing was found are returned too, with an empty list of suggestions.
std::vector<SugestoesItem> SugestoesVinculo::SugereDocumento(entry::DocumentoEntrada& doc, int maximo) const {
    std::vector<SugestoesItem> r;
    std::vector<ItemHistorico> historico;
    bool lido = false;
    for (const entry::ItemEntrada& it : doc.cdsItensEnt) {
        if (it.COD_PROD != 0) continue;
        // The history is read at the first item that needs it, so an entry with every product
        // filled in costs no query.
        if (!lido) {
            historico = Historico(doc.dm(), doc.cdsNota.COD_FORN);
            lido = true;
        }
        SugestoesItem s;
        s.item.item = it.COD_ITEM_ENTRADA;
        s.item.codigo = it.CODIGO_PROD_FORNECE;
        s.item.ean = it.CODIGO_BARRAS;
        s.item.eanTrib = it.CODIGO_BARRAS_TRIB;
        s.item.descricao = it.DESCRICAO_NOTA;
        s.item.ncm = it.COD_NCM;
        s.item.unidade = it.UNIDADE;
        s.sugestoes = Sugere(doc.Fornecedor.CNPJ, s.item, historico, maximo);
        r.push_back(std::move(s));
    }
    return r;
}

// `item` is the zero-based position in cdsItensEnt, not the number on the invoice that
// ItemSugestao carries.
bool AceitaSugestao(entry::DocumentoEntrada& doc, int item, const Sugestao& sugestao) {
    if (item < 0 || item >= int(doc.cdsItensEnt.size()) || sugestao.produto <= 0) return false;
    VinculaItem(doc, item, sugestao.produto);
    entry::ItemEntrada& it = doc.cdsItensEnt[size_t(item)];
    // The item itself shows whether the link was made; if it holds another product, the factor is
    // left alone.
    if (it.COD_PROD != sugestao.produto) return false;
    // The tolerance is half of the fourth decimal place, so differences from rounding do not cause
    // a write.
    if (sugestao.fator > 0 && std::abs(it.VLR_FATOR_CONV - sugestao.fator) > 0.00005) {
        // The factor the suggestion found (another link, the invoice's unit) stays on the supplier's link.
        const QString codigo = it.CODIGO_BARRAS.isEmpty() ? it.CODIGO_PROD_FORNECE : it.CODIGO_BARRAS;
        const QString unidade = it.UNIDADE.trimmed().left(2).toUpper();
        try {
            // The link is written before the item changes. If writing fails, the item keeps the
            // factor it got from VinculaItem and matches what is stored.
            VinculoProduto(doc).GravaFator(doc.Fornecedor.CNPJ, codigo, it.COD_PROD, unidade, sugestao.fator);
            AplicaFator(it, unidade, sugestao.fator);
        } catch (const common::Erro& e) {
            // A failed factor is reported but the result stays true, because the product itself
            // was linked.
            doc.ExibeMensagem(e.texto());
        }
    }
    return true;
}

} // namespace tarvix::editors
