/*
 * Builds a demo folder from one seed: a database per store, the NF-e distribution database, the
 * store list, the ini files, a trusted certificate and, if asked, the XML files.
 * Construtor::executa makes stores, products, suppliers, invoices and past invoices in memory
 * first and writes them afterwards. The parts refer to each other by index into the vectors, so
 * those must keep their order once used. The main random stream is shared by all generating steps:
 * an added or removed draw changes everything drawn after it, which is why some details have
 * streams of their own.
 */
#include "demo/demo.h"

#include "common/cnpj.h"
#include "demo/assinatura_demo.h"

#include "common/erro.h"
#include "common/funcoes.h"
#include "common/ini.h"
#include "data/conexao_adm.h"
#include "data/consultas.h"
#include "data/database.h"
#include "data/esquema_erp.h"
#include "data/manutencao.h"
#include "demo/gerador_nfe.h"
#include "nfe/digitos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tarvix::demo {

using common::Erro;
using data::ArquivoConexao;
using data::BancoLojas;
using data::BancoNFe;
using data::Database;
using data::ParametrosConexao;
using data::Query;
using data::ResultadoManutencao;
using data::Transaction;
using data::Valores;

namespace {

// ---------------------------------------------------------------- randomness of our own (same on every
// platform)

class Sorteio {
public:
    // Multiplying the seed by a large odd number spreads neighbouring seeds far apart, and the
    // added constant keeps seed 0 from starting at state 0.
    explicit Sorteio(quint64 semente) : m_s(semente * 0x9E3779B97F4A7C15ULL + 0x7F4A7C159E3779B9ULL) {}
    // SplitMix64: the state moves by a fixed odd step, so it passes through all 64-bit values
    // before repeating, and the shifts and multiplications mix that counter into the result. It
    // uses unsigned 64-bit arithmetic alone, where overflow wraps by definition.
    quint64 proximo() {
        quint64 z = (m_s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Both ends are included: entre(1, 3) takes the draw modulo 3 and adds 1. One draw is used
    // even when a equals b. The range must not be empty, since b = a - 1 would divide by zero.
    int entre(int a, int b) { return a + int(proximo() % quint64(b - a + 1)); }
    // The top 53 bits fill a double's mantissa exactly, giving a fraction from 0 up to but not
    // including 1, which is then stretched over the range.
    double real(double a, double b) { return a + (b - a) * (double(proximo() >> 11) / double(1ULL << 53)); }
    // Uses one draw whatever the probability. Behind && or || the draw may be skipped, so
    // reordering such a condition changes the rest of the demo.
    bool chance(double p) { return real(0, 1) < p; }
    // The list must not be empty; an empty one would ask entre for the range 0 to -1.
    template <class T> const T& um(const std::vector<T>& v) { return v[size_t(entre(0, int(v.size()) - 1))]; }
    // Takes one draw per digit and returns text, so leading zeros survive.
    QString digitos(int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(QLatin1Char('0' + char(entre(0, 9))));
        return s;
    }

private:
    // The whole state is this one number; two generators with the same seed give the same
    // sequence.
    quint64 m_s;
};

// Rounds to cents, halves away from zero. The tiny push corrects binary fractions that fall just
// short of a half: 1.005 * 100 is stored slightly below 100.5 and would give 1.00, but with the
// push it gives 1.01.
double r2(double v) {
    return std::round(v * 100.0 + (v >= 0 ? 1e-7 : -1e-7)) / 100.0;
}

// ---------------------------------------------------------------- fixed catalogues

struct Categoria {
    int depto;
    const char* nome;
    std::vector<const char*> variantes;
    std::vector<const char*> marcas;
    std::vector<const char*> tamanhos;
    const char* ncm;
    const char* cest;
    // Costs are per sales unit, the kilo or the single piece; criaFornecedores multiplies them by
    // the factor to get the price of a box.
    double custoMin, custoMax;
    int fator; // sales units per purchase unit
    const char* unCompra;
    // The catalogue rows set these flags by position, so a row must spell out all flags before the
    // one it needs: BATATA writes false, false, true, true for exempt goods sold by weight. A flag
    // inserted in the middle would shift the meaning of existing rows.
    bool st = false; // tax substitution goods
    bool reducao = false;
    bool isento = false;
    bool kg = false;
    bool usoConsumo = false;
    bool importado = false;
    bool industrializado = false; // IPI when bought from the factory
};

// Row order is part of the demo. Products take the rows in turn, and criaFornecedores picks rows
// 25 to 27, BATATA, TOMATE and BANANA, by number for the farmers. Products keep pointers to the
// rows, which stay valid because the list is static and constant.
const std::vector<Categoria>& categorias() {
    static const std::vector<Categoria> c = {
        {1,
         "ARROZ",
         {"TIPO 1", "PARBOILIZADO", "INTEGRAL", "ARBORIO"},
         {"TIO JOAO", "CAMIL", "PRATO FINO", "BLUE VILLE"},
         {"1KG", "2KG", "5KG"},
         "10063021",
         "",
         4.5,
         24,
         10,
         "FD",
         false,
         true},
        {1,
         "FEIJAO",
         {"CARIOCA", "PRETO", "FRADINHO", "BRANCO"},
         {"CAMIL", "KICALDO", "BROTO LEGAL"},
         {"1KG", "500G"},
         "07133399",
         "",
         4.2,
         9.8,
         10,
         "FD",
         false,
         true},
        {1,
         "ACUCAR",
         {"REFINADO", "CRISTAL", "MASCAVO", "DEMERARA"},
         {"UNIAO", "DA BARRA", "GUARANI"},
         {"1KG", "5KG"},
         "17019900",
         "",
         3.1,
         19,
         10,
         "FD",
         false,
         true},
        {1,
         "CAFE TORRADO E MOIDO",
         {"TRADICIONAL", "EXTRA FORTE", "GOURMET"},
         {"PILAO", "MELITTA", "TRES CORACOES"},
         {"250G", "500G"},
         "09012100",
         "",
         8.5,
         24,
         20,
         "CX",
         false,
         false,
         false,
         false,
         false,
         false,
         true},
        {1,
         "OLEO DE SOJA",
         {"REFINADO"},
         {"SOYA", "LIZA", "COCAMAR"},
         {"900ML"},
         "15079011",
         "",
         5.2,
         8.9,
         20,
         "CX"},
        {1,
         "MACARRAO",
         {"ESPAGUETE", "PARAFUSO", "PENNE", "CABELO DE ANJO"},
         {"RENATA", "ADRIA", "BARILLA"},
         {"500G", "1KG"},
         "19021900",
         "",
         2.9,
         9.5,
         20,
         "FD",
         false,
         false,
         false,
         false,
         false,
         false,
         true},
        {1,
         "BISCOITO",
         {"MAISENA", "CREAM CRACKER", "RECHEADO CHOCOLATE", "AGUA E SAL"},
         {"PIRAQUE", "MARILAN", "VITARELLA"},
         {"200G", "400G"},
         "19053100",
         "",
         2.1,
         6.9,
         24,
         "CX",
         false,
         false,
         false,
         false,
         false,
         false,
         true},
        {1,
         "AZEITE DE OLIVA",
         {"EXTRA VIRGEM"},
         {"GALLO", "ANDORINHA", "BORGES"},
         {"500ML", "250ML"},
         "15092000",
         "",
         19,
         45,
         12,
         "CX",
         false,
         false,
         false,
         false,
         false,
         true},
        {1,
         "MOLHO DE TOMATE",
         {"TRADICIONAL", "MANJERICAO", "PIZZA"},
         {"POMAROLA", "QUERO", "HEINZ"},
         {"340G"},
         "21032010",
         "",
         1.9,
         4.5,
         24,
         "CX"},
        {2,
         "REFRIGERANTE",
         {"COLA", "GUARANA", "LARANJA", "LIMAO"},
         {"COCA-COLA", "ANTARCTICA", "FANTA", "SPRITE"},
         {"2L", "350ML", "600ML"},
         "22021000",
         "0300700",
         2.4,
         9.9,
         6,
         "FD",
         true},
        {2,
         "CERVEJA",
         {"PILSEN", "PURO MALTE"},
         {"SKOL", "BRAHMA", "HEINEKEN", "ITAIPAVA"},
         {"350ML", "600ML"},
         "22030000",
         "0302100",
         2.6,
         8.5,
         12,
         "CX",
         true},
        {2,
         "AGUA MINERAL",
         {"SEM GAS", "COM GAS"},
         {"CRYSTAL", "BONAFONT", "MINALBA"},
         {"500ML", "1,5L"},
         "22011000",
         "0300300",
         0.9,
         3.2,
         12,
         "FD",
         true},
        {2,
         "SUCO PRONTO",
         {"UVA", "LARANJA", "PESSEGO"},
         {"DEL VALLE", "MAGUARY", "SUFRESH"},
         {"1L"},
         "20098990",
         "",
         4.1,
         8.7,
         12,
         "CX"},
        {2,
         "VINHO TINTO",
         {"CABERNET", "MALBEC", "MERLOT"},
         {"CASILLERO", "SANTA HELENA", "TRIVENTO"},
         {"750ML"},
         "22042100",
         "0200100",
         24,
         69,
         6,
         "CX",
         true,
         false,
         false,
         false,
         false,
         true},
        {3,
         "LEITE UHT",
         {"INTEGRAL", "DESNATADO", "SEMIDESNATADO"},
         {"PARMALAT", "ITALAC", "PIRACANJUBA"},
         {"1L"},
         "04012010",
         "",
         3.3,
         5.9,
         12,
         "CX",
         false,
         true},
        {3,
         "IOGURTE",
         {"MORANGO", "NATURAL", "COCO"},
         {"NESTLE", "DANONE", "BATAVO"},
         {"170G", "1KG"},
         "04032000",
         "",
         1.8,
         11,
         1,
         "UN"},
        {3,
         "QUEIJO MUSSARELA",
         {"FATIADO", "PECA"},
         {"TIROLEZ", "PRESIDENT", "POLENGHI"},
         {"KG"},
         "04061010",
         "",
         28,
         46,
         1,
         "KG",
         false,
         false,
         false,
         true},
        {3,
         "MANTEIGA",
         {"COM SAL", "SEM SAL"},
         {"AVIACAO", "TIROLEZ", "ITAMBE"},
         {"200G"},
         "04051000",
         "",
         8.5,
         17,
         12,
         "CX"},
        {4,
         "DETERGENTE LIQUIDO",
         {"NEUTRO", "LIMAO", "MACA"},
         {"YPE", "LIMPOL", "MINUANO"},
         {"500ML"},
         "34022000",
         "1100300",
         1.4,
         2.9,
         24,
         "CX",
         true,
         false,
         false,
         false,
         false,
         false,
         true},
        {4,
         "SABAO EM PO",
         {"MULTIACAO", "COCO", "PERFUMADO"},
         {"OMO", "ARIEL", "TIXAN", "BRILHANTE"},
         {"800G", "1,6KG"},
         "34022000",
         "1100300",
         6.9,
         24,
         12,
         "CX",
         true,
         false,
         false,
         false,
         false,
         false,
         true},
        {4,
         "AGUA SANITARIA",
         {"TRADICIONAL"},
         {"QBOA", "YPE", "SUPER GLOBO"},
         {"1L", "2L"},
         "28289011",
         "1100100",
         2.1,
         5.5,
         12,
         "CX",
         true},
        {4,
         "AMACIANTE",
         {"CONCENTRADO", "TRADICIONAL"},
         {"DOWNY", "COMFORT", "YPE"},
         {"500ML", "2L"},
         "38099190",
         "1100700",
         5.5,
         22,
         12,
         "CX",
         true,
         false,
         false,
         false,
         false,
         false,
         true},
        {5,
         "SABONETE",
         {"HIDRATANTE", "ERVA DOCE", "ANTIBACTERIANO"},
         {"LUX", "DOVE", "PROTEX", "PALMOLIVE"},
         {"85G"},
         "34011190",
         "2003400",
         1.2,
         4.9,
         12,
         "CX",
         true},
        {5,
         "CREME DENTAL",
         {"TRIPLA ACAO", "BRANQUEADOR", "MENTA"},
         {"COLGATE", "SORRISO", "CLOSE UP"},
         {"90G"},
         "33061000",
         "2002800",
         2.5,
         8.9,
         12,
         "CX",
         true},
        {5,
         "PAPEL HIGIENICO",
         {"FOLHA DUPLA", "FOLHA SIMPLES"},
         {"NEVE", "PERSONAL", "MILI"},
         {"12 ROLOS", "4 ROLOS"},
         "48181000",
         "2004300",
         3.9,
         23,
         8,
         "FD",
         true},
        {6,
         "BATATA",
         {"LAVADA", "ASTERIX"},
         {"HORTIFRUTI"},
         {"KG"},
         "07019000",
         "",
         2.1,
         5.9,
         1,
         "KG",
         false,
         false,
         true,
         true},
        {6,
         "TOMATE",
         {"ITALIANO", "CARMEM"},
         {"HORTIFRUTI"},
         {"KG"},
         "07020000",
         "",
         3.1,
         7.9,
         1,
         "KG",
         false,
         false,
         true,
         true},
        {6,
         "BANANA",
         {"NANICA", "PRATA"},
         {"HORTIFRUTI"},
         {"KG"},
         "08039000",
         "",
         2.5,
         5.9,
         1,
         "KG",
         false,
         false,
         true,
         true},
        {6,
         "OVOS",
         {"BRANCOS", "VERMELHOS"},
         {"GRANJA MANTIQUEIRA", "KATAYAMA"},
         {"DZ"},
         "04072100",
         "",
         6.5,
         12,
         30,
         "CX",
         false,
         false,
         true},
        {7,
         "CARNE BOVINA",
         {"ALCATRA", "PATINHO", "CONTRA FILE", "ACEM"},
         {"FRIBOI", "MINERVA"},
         {"KG"},
         "02013000",
         "",
         22,
         55,
         1,
         "KG",
         false,
         true,
         false,
         true},
        {7,
         "FRANGO CONGELADO",
         {"PEITO", "COXA", "INTEIRO"},
         {"SADIA", "SEARA", "PERDIGAO"},
         {"KG"},
         "02071200",
         "",
         8.5,
         19,
         1,
         "KG",
         false,
         true,
         false,
         true},
        {8,
         "SACOLA PLASTICA",
         {"40X50", "60X80"},
         {"EMBALAFORT"},
         {"PCT 1000"},
         "39232190",
         "",
         38,
         89,
         1,
         "UN",
         false,
         false,
         false,
         false,
         true},
        {8,
         "BOBINA PICOTADA",
         {"30X40", "40X60"},
         {"EMBALAFORT", "PLASTPEL"},
         {"ROLO"},
         "39232190",
         "",
         19,
         45,
         1,
         "UN",
         false,
         false,
         false,
         false,
         true},
        {9,
         "RACAO PARA CAES",
         {"ADULTO", "FILHOTE"},
         {"PEDIGREE", "GOLDEN", "DOG CHOW"},
         {"1KG", "10,1KG"},
         "23091000",
         "",
         11,
         139,
         1,
         "UN",
         false,
         false,
         false,
         false,
         false,
         false,
         true},
        {10,
         "PAO DE FORMA",
         {"TRADICIONAL", "INTEGRAL"},
         {"PULLMAN", "WICKBOLD", "PLUS VITA"},
         {"500G"},
         "19059010",
         "",
         5.2,
         9.9,
         1,
         "UN"},
    };
    return c;
}

struct Municipio {
    const char* uf;
    const char* cMun;
    const char* nome;
    // The first two digits of the postal code; six more are added where an address is written.
    const char* cep;
    const char* ddd;
};

// The order carries meaning: rows 0 to 4 are in SP and serve the stores and the in-state
// suppliers, rows 5 onward are other states, and row 5 is where the farmers live. A new SP town
// has to go among the first rows and the index limits in criaFornecedores must follow.
const std::vector<Municipio>& municipios() {
    static const std::vector<Municipio> m = {
        {"SP", "3550308", "SAO PAULO", "01", "11"},
        {"SP", "3509502", "CAMPINAS", "13", "19"},
        {"SP", "3518800", "GUARULHOS", "07", "11"},
        {"SP", "3543402", "RIBEIRAO PRETO", "14", "16"},
        {"SP", "3548708", "SAO BERNARDO DO CAMPO", "09", "11"},
        {"MG", "3106200", "BELO HORIZONTE", "30", "31"},
        {"MG", "3170206", "UBERLANDIA", "38", "34"},
        {"PR", "4106902", "CURITIBA", "80", "41"},
        {"PR", "4113700", "LONDRINA", "86", "43"},
        {"RJ", "3304557", "RIO DE JANEIRO", "20", "21"},
        {"SC", "4209102", "JOINVILLE", "89", "47"},
        {"GO", "5208707", "GOIANIA", "74", "62"},
        {"RS", "4314902", "PORTO ALEGRE", "90", "51"},
        {"RS", "4305108", "CAXIAS DO SUL", "95", "54"},
        {"BA", "2927408", "SALVADOR", "40", "71"},
    };
    return m;
}

const std::vector<const char*> Ruas = {"RUA DAS INDUSTRIAS",   "AV BRASIL",
                                       "RUA SETE DE SETEMBRO", "AV DOS ESTADOS",
                                       "RUA XV DE NOVEMBRO",   "RODOVIA BR 116 KM 12",
                                       "RUA DO COMERCIO",      "AV PRESIDENTE VARGAS",
                                       "RUA DOM PEDRO II",     "AV INDUSTRIAL"};
const std::vector<const char*> Bairros = {"CENTRO",    "DISTRITO INDUSTRIAL", "VILA NOVA",  "JARDIM AMERICA",
                                          "BOA VISTA", "SANTA CRUZ",          "CIDADE NOVA"};
// Ten trades and 24 names make 240 different pairs. With at most 120 suppliers, the search for an
// unused name in criaFornecedores ends; shortening these lists below the supplier count would make
// it run forever.
const std::vector<const char*> Ramos = {"DISTRIBUIDORA", "COMERCIAL", "ATACADO",     "INDUSTRIA DE ALIMENTOS",
                                        "LATICINIOS",    "BEBIDAS",   "FRIGORIFICO", "HIGIENE E LIMPEZA",
                                        "CEREALISTA",    "EMBALAGENS"};
const std::vector<const char*> Nomes = {
    "SAO JORGE",    "BOA VISTA",    "PAULISTA",  "MINEIRA",      "DO VALE",   "SANTA CLARA",
    "IRMAOS ROSSI", "NOVA ERA",     "TRES RIOS", "AURORA",       "PRIMAVERA", "SOL NASCENTE",
    "ESTRELA",      "MONTE ALEGRE", "GUARANI",   "BANDEIRANTES", "PIONEIRA",  "ALIANCA",
    "SERRANA",      "LITORAL",      "CAPIXABA",  "GAUCHA",       "SUL MINAS", "PLANALTO"};
const std::vector<const char*> Sufixos = {"LTDA", "S/A", "EIRELI", "LTDA EPP", "LTDA ME"};
const std::vector<const char*> Pessoas = {"JOAO BATISTA DE SOUZA", "MARIA APARECIDA LIMA",
                                          "JOSE CARLOS PEREIRA", "ANTONIO FERREIRA NETO"};
const std::vector<const char*> Funcionarios = {
    "ANA PAULA RIBEIRO", "CARLOS EDUARDO SANTOS", "FERNANDA OLIVEIRA", "MARCOS VINICIUS COSTA",
    "JULIANA MARTINS",   "RAFAEL SOUZA",          "PATRICIA ALMEIDA",  "ROBERTO NUNES"};

// Movement types of the demo beyond the seven defaults (the rules of the CFOP resolution).
struct TipoDemo {
    int cod;
    const char* desc;
    // The four CFOPs follow two questions: is the supplier in the same state, and is the item
    // under tax substitution. normal and st serve the same state, fora and stFora the others.
    const char *normal, *st, *fora, *stFora;
    const char* credIcms;
    const char* icmsDif;
    double redBase;
    double alqIcms;
    const char* cred401;
    const char* moveEst;
    const char* prioriza;
};

// These codes continue after the seven default types. Their CFOPs repeat what cfopsDoTipo returns
// for the same type, so a change in one place has to be made in the other, or the posted history
// would contradict the registered type.
const std::vector<TipoDemo>& tiposDemo() {
    static const std::vector<TipoDemo> t = {
        {8, "Compra com Redução de Base do ICMS", "1102", "1403", "2102", "2403", "F", "T", 33.33, 18, "F",
         "T", "F"},
        {9, "Compra sem Crédito de ICMS", "1102", "1403", "2102", "2403", "T", "T", 0, 0, "F", "T", "F"},
        {10, "Compra p/ Industrialização c/ Crédito 401", "1101", "1401", "2101", "2401", "F", "T", 0, 0, "T",
         "T", "F"},
        {11, "Entrada para Demonstração", "1912", "1912", "2912", "2912", "F", "F", 0, 0, "F", "F", "F"},
        {12, "Compra Priorizando Vínculo", "1102", "1403", "2102", "2403", "F", "F", 0, 0, "F", "T", "T"},
        {13, "Devolução de Venda", "1202", "1411", "2202", "2411", "F", "F", 0, 0, "F", "T", "F"},
        {14, "Compra com Alíquota de 12%", "1102", "1403", "2102", "2403", "F", "T", 0, 12, "F", "T", "F"},
    };
    return t;
}

struct CfopsTipo {
    const char *normal, *st, *fora, *stFora;
};

// Gives the entry CFOPs of a movement type; types without a case of their own, such as 1, 8, 9, 12
// and 14, share the ordinary purchase codes. The order inside the braces is normal, st, fora,
// stFora.
CfopsTipo cfopsDoTipo(int tipo) {
    switch (tipo) {
    case 2:
    case 10:
        return {"1101", "1401", "2101", "2401"};
    case 5:
        return {"1556", "1407", "2556", "2407"};
    case 6:
        return {"1910", "1910", "2910", "2910"};
    case 11:
        return {"1912", "1912", "2912", "2912"};
    case 13:
        return {"1202", "1411", "2202", "2411"};
    default:
        return {"1102", "1403", "2102", "2403"};
    }
}

// Accepts both code families: two-digit CSTs without the origin digit and three-digit CSOSNs. "60"
// is found, but "060", with the origin in front, is not, so pass ItemForn::cst and not the joined
// document code.
bool cstSubstituicao(const QString& cst) {
    static const QStringList st = {QStringLiteral("10"),  QStringLiteral("30"),  QStringLiteral("60"),
                                   QStringLiteral("70"),  QStringLiteral("201"), QStringLiteral("202"),
                                   QStringLiteral("203"), QStringLiteral("500")};
    return st.contains(cst);
}

// ---------------------------------------------------------------- the demo's world in memory

struct LojaDemo {
    // Counts from 1, while the loja values elsewhere are indexes into m_lojas and count from 0:
    // index 1 is store id 2 with database VortaLoja02.
    int id;
    QString banco;
    QString cnpj;
    QString razao;
    QString fantasia;
    QString ie;
    const Municipio* mun;
    QString rua;
    QString nro;
    QString bairro;
};

struct ProdutoDemo {
    // Equal to the product's index plus one; items refer to products by index and the databases by
    // this code.
    int cod;
    QString ean;
    // Barcode of the purchase package; empty when the package has none.
    QString dun;
    QString descricao;
    QString variante, marca, tamanho, extra; // the words the description is made of after the category's name
    QString unVenda;
    QString unCompra;
    // Sales units per purchase unit, with custo below given per sales unit.
    double fator;
    double custo;
    const Categoria* cat;
    int subdepto;
};

// How an invoice line leads to a store product: by the product's barcode, by the package barcode,
// by a link on the supplier's own code when there is no barcode, by a link on the barcode that
// brings another factor, or not at all. gravaLoja writes links for the third and fourth kind.
enum class Ident { Ean, Embalagem, SemGtin, FatorVinculo, Desconhecido };

struct ItemForn {
    int produto = -1; // index in the product list; -1 for goods no product finds
    QString cProd;
    QString cProdNovo; // the code the supplier uses since it renamed the item; the link keeps the old one
    Ident ident = Ident::Ean;
    QString cEAN;
    QString xProd;
    QString uCom;
    double fator = 1; // sales units per invoiced unit
    double preco = 0; // per invoiced unit
    // Two digits for normal-regime suppliers, three for Simples Nacional ones; several places tell
    // the two apart by this length.
    QString cst;
    int orig = 0;
    QString cfop;
    double pICMS = 0, pRedBC = 0, pMVAST = 0, pICMSST = 0, pIPI = 0, pCredSN = 0;
    // The link row stores the supplier's document with punctuation instead of bare digits.
    bool vinculoPontuado = false;
};

struct FornDemo {
    int cod;
    QString doc; // CNPJ or CPF digits
    QString razao;
    QString fantasia;
    const Municipio* mun;
    QString ie;
    QString rua, nro, bairro, cep, fone;
    int crt;
    bool industria;
    bool cadastrado;             // in FORNECEDOR of the main store
    bool cpfPontuado;            // FORNECEDOR.CPF written with punctuation
    std::set<int> semCadastroEm; // store indexes whose FORNECEDOR lacks it
    std::vector<ItemForn> itens;
    // Goes up by one with each invoice geraNota makes, so the order of generation decides the
    // numbers.
    int proximoNumero;
    int numeroHistorico; // past invoices are numbered below the current ones
};

// Disponivel is the one status whose XML goes into the database. Aguardando and Indisponivel
// invoices have a distribution row without a document.
enum class Status { Disponivel, Aguardando, Indisponivel };

struct ItemNota {
    // Index into the supplier's itens, not a product index; the product is reached through that
    // entry.
    int itemForn;
    // In invoiced units, boxes or kilos for instance; multiply by ItemForn::fator for sales units.
    double qtde;
    double desconto;
    bool bonificado;
};

struct NotaDemo {
    // Supplier and store are indexes into m_forn and m_lojas, not the codes written to the
    // databases.
    int forn;
    int loja;
    QDateTime data;
    std::vector<ItemNota> itens;
    // The first holds what is asked of the generator, the second what it made of it. The item
    // lists of both run parallel to itens, so line k is the same goods in all three.
    NotaNFe nfe;
    NFeGerada gerada;
    Status status = Status::Disponivel;
    bool cancelada = false;
    bool carta = false;
    bool lancada = false;
    // Zero means no order. The invoice may have an order without naming it, as pedidoNaNota tells.
    int pedido = 0;
    bool pedidoNaNota = true; // the invoice names its order (xPed)
    QString manifestacao;
    int nsu = 0;
    int modoLoja = 0; // 0: CNPJ and id, 1: CNPJ only, 2: id only
};

// The movement type and CFOP under which a store posts one invoice line.
struct Decisao {
    int tipo;
    QString cfop;
};

// The product's description as a supplier writes it: as the store does (style 0), in abbreviated words with
// the size apart (1: "ARROZ PARBOI CAMIL 5 KG"), or brand first with the size spelt another way (2:
// "CAMIL ARROZ PARBOILIZADO 5000G"). Never the store's own tie-breaker (" L123").
QString descricaoDoFornecedor(const ProdutoDemo& p, int estilo) {
    const QString nome = QString::fromLatin1(p.cat->nome);
    if (estilo == 0) return p.descricao;
    // Matches whole numbers with a unit. Sizes such as "1,5L", "12 ROLOS" or a bare "KG" do not
    // match and are taken over as they stand.
    static const QRegularExpression medida(QStringLiteral("^([0-9]+)(KG|G|ML|L|UN)$"));
    const QRegularExpressionMatch m = medida.match(p.tamanho);
    if (estilo == 1) {
        // Words longer than six letters are cut to six, so PARBOILIZADO becomes PARBOI; the
        // package word, if there is one, follows after the size.
        QStringList palavras;
        for (const QString& w : (nome + QLatin1Char(' ') + p.variante + QLatin1Char(' ') + p.marca)
                                    .split(QLatin1Char(' '), Qt::SkipEmptyParts))
            palavras << (w.size() > 6 ? w.left(6) : w);
        palavras << (m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : p.tamanho);
        if (!p.extra.isEmpty()) palavras << p.extra.left(6);
        return palavras.join(QLatin1Char(' '));
    }
    // Kilos become grams (5KG gives 5000G), G becomes GR (500GR) and L becomes LT (2 LT).
    // Millilitres keep their spelling.
    QString tamanho = p.tamanho;
    if (m.hasMatch() && m.captured(2) == QLatin1String("KG"))
        tamanho = QString::number(m.captured(1).toInt() * 1000) + QStringLiteral("G");
    else if (m.hasMatch() && m.captured(2) == QLatin1String("G"))
        tamanho = m.captured(1) + QStringLiteral("GR");
    else if (m.hasMatch() && m.captured(2) == QLatin1String("L"))
        tamanho = m.captured(1) + QStringLiteral(" LT");
    // An empty package word leaves two spaces in a row, which simplified reduces to one.
    return (p.marca + QLatin1Char(' ') + nome + QLatin1Char(' ') + p.variante + QLatin1Char(' ') + p.extra +
            QLatin1Char(' ') + tamanho)
        .simplified();
}

// ---------------------------------------------------------------- the builder

class Construtor {
public:
    // The path is made absolute and gets its closing slash here, because the other methods append
    // names directly to m_pasta. Without a base date today is used, so two runs with one seed give
    // the same dates only if the same base date is passed.
    Construtor(const QString& pasta, const OpcoesDemo& o)
        : m_pasta(common::ComBarraFinal(QFileInfo(pasta).absoluteFilePath())), m_o(o), m_r(o.semente) {
        m_base = o.dataBase.isValid() ? o.dataBase : QDate::currentDate();
    }

    ResumoDemo executa();

private:
    void progresso(const QString& etapa, int feito, int total) {
        if (m_o.progresso) m_o.progresso(etapa, feito, total);
    }
    void preparaPasta();
    void criaLojas();
    void criaProdutos();
    void criaFornecedores();
    void criaNotas();
    void geraNota(NotaDemo& n, bool historica);
    Decisao decide(const FornDemo& f, const ItemForn& i, bool bonificado) const;
    std::unique_ptr<Database> abre(const QString& banco);
    void gravaLoja(int loja);
    // Writes one posted invoice into a store database: header, items, their accounting rows, stock
    // movements and the raised stock. It opens no transaction of its own, so it must run inside
    // the caller's, and the prepared queries come from there to be reused for all entries.
    void gravaEntrada(Database& db, int loja, const NotaDemo& n, int codEntrada, const QDateTime& entrada,
                      const QString& chave, Query& insItem, Query& insContabil, Query& insMov,
                      bool historica);
    void gravaNFe();
    void gravaLojas();
    void gravaArquivosIni();
    void gravaArquivosXml();

    QString m_pasta;
    OpcoesDemo m_o;
    // The main stream. Its draws happen while the data is made in memory; writing uses separate
    // generators.
    Sorteio m_r;
    QDate m_base;
    std::vector<LojaDemo> m_lojas;
    std::vector<ProdutoDemo> m_produtos;
    // Filled before the invoices and then left in order, because invoices hold indexes into it.
    // Its number counters still change in geraNota.
    std::vector<FornDemo> m_forn;
    std::vector<NotaDemo> m_notas;
    // The key is the store index, counted from 0, not the store id.
    std::map<int, std::vector<NotaDemo>> m_historico; // by store
    // All barcodes given out so far: products, boxes and unknown goods. Sharing one set means an
    // unknown item cannot hit a product by chance.
    std::set<QString> m_eans;
    ResumoDemo m_resumo;
};

// The databases' folder, inside the demo folder.
const QString PastaDados = QStringLiteral("dados");

QString dados(const QString& pasta) {
    return pasta + PastaDados;
}

// Makes the folder ready, refusing a non-empty one that lacks the marker file before anything is
// deleted. That marker is the sole sign that the databases there may be replaced.
void Construtor::preparaPasta() {
    QDir dir(m_pasta);
    const QString marca = dados(m_pasta) + QStringLiteral("/.tarvix-demo");
    if (dir.exists() && !dir.isEmpty()) {
        if (!QFileInfo::exists(marca))
            throw Erro(
                QStringLiteral(
                    "A pasta %1 já existe e não é uma demonstração do Tarvix; escolha uma pasta vazia.")
                    .arg(QDir::toNativeSeparators(QDir::cleanPath(m_pasta))));
        // Only what an earlier demo wrote goes away; anything else in the folder stays.
        QDir d(dados(m_pasta));
        // The journal, wal and shm files go together with the databases: SQLite could otherwise
        // apply leftovers to a new database of the same name.
        for (const QString& f : d.entryList({QStringLiteral("*.db"), QStringLiteral("*.db-journal"),
                                             QStringLiteral("*.db-wal"), QStringLiteral("*.db-shm")},
                                            QDir::Files))
            d.remove(f);
        QDir x(m_pasta + QStringLiteral("XMLs"));
        // The pattern matches the file names gravaArquivosXml uses, so other XML files kept in
        // this folder survive.
        for (const QString& f : x.entryList({QStringLiteral("*-procNFe.xml")}, QDir::Files))
            x.remove(f);
        QFile::remove(m_pasta + ArquivoConexao);
        QFile::remove(m_pasta + QStringLiteral("VortaNFE.ini"));
    }
    if (!QDir().mkpath(dados(m_pasta)) || !QDir().mkpath(m_pasta + QStringLiteral("XMLs")))
        throw Erro(QStringLiteral("Não foi possível criar a pasta %1.").arg(m_pasta));
    // The marker is written before any database, so a run that breaks off later leaves a folder
    // that the next run accepts.
    QFile f(marca);
    if (!f.open(QIODevice::WriteOnly))
        throw Erro(QStringLiteral("Não foi possível gravar em %1.").arg(dados(m_pasta)));
    f.write("Tarvix demo\n");
}

// Opens, and creates if absent, a database in the dados folder. Every call makes a new connection
// that the caller owns, and SQLite writes its last data when that is released.
std::unique_ptr<Database> Construtor::abre(const QString& banco) {
    ParametrosConexao p;
    p.servidor = dados(m_pasta);
    p.banco = banco;
    p.criaSeAusente = true;
    return std::make_unique<Database>(p);
}

void Construtor::criaLojas() {
    static const std::vector<const char*> fantasias = {
        "MATRIZ CENTRO", "FILIAL JARDIM", "FILIAL VILA NOVA", "FILIAL SHOPPING", "FILIAL RODOVIA",
        "FILIAL PRAIA",  "FILIAL NORTE",  "FILIAL SUL",       "FILIAL LESTE"};
    // One eight-digit base is shared by all stores, as branches of one company. Adding the
    // four-digit branch number gives twelve digits, and CompletaCNPJ adds the rest: store 2 gets
    // the base followed by 0002.
    const QString raiz = QStringLiteral("4") + m_r.digitos(7);
    for (int i = 0; i < m_o.lojas; ++i) {
        LojaDemo l;
        l.id = i + 1;
        l.banco = NomeBancoDemo(i + 1);
        // CNPJs from the options replace the generated ones from the first store on, and stores
        // beyond that list keep theirs. The base is drawn either way, so passing CNPJs does not
        // move later draws.
        l.cnpj = i < m_o.cnpjs.size()
                     ? common::LimpaCNPJ(m_o.cnpjs[i])
                     : nfe::CompletaCNPJ(raiz + QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        l.razao = QStringLiteral("SUPERMERCADOS TARVIX LTDA");
        // There are nine names, which is the upper limit for stores that executa enforces.
        l.fantasia = QString::fromLatin1(fantasias[size_t(i)]);
        l.ie = m_r.digitos(12);
        // Stores stay within the first five towns, all in SP. gravaLoja writes 'SP' as a constant
        // and the tax rules compare suppliers with SP, so a store elsewhere would contradict both.
        l.mun = &municipios()[size_t(i % 5)];
        l.rua = QString::fromLatin1(m_r.um(Ruas));
        l.nro = QString::number(m_r.entre(10, 2900));
        l.bairro = QString::fromLatin1(m_r.um(Bairros));
        m_lojas.push_back(l);
    }
}

void Construtor::criaProdutos() {
    std::set<QString> descricoes;
    const auto& cats = categorias();
    for (int i = 0; i < m_o.produtos; ++i) {
        // Categories are dealt in turn, so with at least 50 products for 35 categories each
        // category has one or more products.
        const Categoria& c = cats[size_t(i % int(cats.size()))];
        ProdutoDemo p;
        p.cod = i + 1;
        p.cat = &c;
        p.variante = QString::fromLatin1(m_r.um(c.variantes));
        p.marca = QString::fromLatin1(m_r.um(c.marcas));
        p.tamanho = QString::fromLatin1(m_r.um(c.tamanhos));
        QString d = QString::fromLatin1(c.nome) + QLatin1Char(' ') + p.variante + QLatin1Char(' ') + p.marca +
                    QLatin1Char(' ') + p.tamanho;
        // Two products of one description differ in their package, as in a real catalogue; the code
        // breaks what still ties.
        static const char* const embalagens[] = {"PET",   "LATA",       "VIDRO",   "REFIL",
                                                 "SACHE", "ECONOMICA",  "FAMILIA", "PROMOCIONAL",
                                                 "KIT",   "TRADICIONAL"};
        const QString base = d;
        // Package words are tried starting from the product's code, so clashing products do not
        // all receive the same one: code 12 starts at index 2, VIDRO. After ten words have been
        // tried, the code is appended and settles the matter.
        for (int j = 0; j < 10 && descricoes.count(d); ++j) {
            p.extra = QString::fromLatin1(embalagens[(p.cod + j) % 10]);
            d = base + QLatin1Char(' ') + p.extra;
        }
        if (descricoes.count(d)) d += QStringLiteral(" L%1").arg(p.cod);
        descricoes.insert(d);
        // The set holds the full text, while the stored description is cut to 100 characters.
        p.descricao = d.left(100);
        QString ean;
        do {
            // Three fixed and nine drawn digits plus the check digit make a 13-digit barcode. A
            // repeated one is drawn again.
            const QString corpo = QStringLiteral("789") + m_r.digitos(9);
            ean = corpo + QString::number(nfe::DigitoGtin(corpo));
        } while (m_eans.count(ean));
        m_eans.insert(ean);
        p.ean = ean;
        // The box has a barcode of its own (the package barcode).
        if (c.fator > 1 && m_r.chance(0.6)) {
            // Products without a larger package do not reach the 60 percent draw, so changing a
            // category's factor from or to 1 also changes the draws that follow.
            QString caixa;
            do {
                const QString corpo = QStringLiteral("789") + m_r.digitos(9);
                caixa = corpo + QString::number(nfe::DigitoGtin(corpo));
            } while (m_eans.count(caixa));
            m_eans.insert(caixa);
            p.dun = caixa;
        }
        p.unVenda = c.kg ? QStringLiteral("KG") : QStringLiteral("UN");
        p.unCompra = QString::fromLatin1(c.unCompra);
        p.fator = c.fator;
        // A uniform draw in the category's range, rounded to cents; prices in orders, entries and
        // invoices all go back to this cost.
        p.custo = r2(m_r.real(c.custoMin, c.custoMax));
        p.subdepto = m_r.entre(1, 3);
        m_produtos.push_back(p);
    }
    m_resumo.produtos = int(m_produtos.size());
}

void Construtor::criaFornecedores() {
    // One supplier for 50 products, but at least 8 and at most 120: 2000 products give 40
    // suppliers, 50 products still give 8.
    const int total = std::max(8, std::min(120, m_o.produtos / 50));
    const auto& cats = categorias();
    // Products by category, so that a supplier sells goods of one trade.
    std::map<const Categoria*, std::vector<int>> porCategoria;
    for (int i = 0; i < int(m_produtos.size()); ++i)
        porCategoria[m_produtos[size_t(i)].cat].push_back(i);
    std::set<QString> nomes;
    for (int k = 0; k < total; ++k) {
        FornDemo f;
        f.cod = k + 1;
        // The suppliers at index 16, 33, 50 and so on are farmers with a CPF. The first appears
        // once there are 17 suppliers, that is from 850 products on.
        const bool pessoa = k % 17 == 16;
        if (pessoa) {
            f.doc = nfe::CompletaCPF(m_r.digitos(9));
            f.razao = QString::fromLatin1(Pessoas[size_t(k % Pessoas.size())]);
            f.fantasia = QStringLiteral("PRODUTOR RURAL");
            f.crt = 1;
        } else {
            QString raiz = m_r.digitos(8);
            // Some suppliers registered since July 2026 have an alphanumeric CNPJ: letters for three
            // digits of the base (the draws stay the same, so the rest of the demo does not move).
            if (k % 5 == 3)
                for (int d = 2; d < 5; ++d)
                    raiz[d] = QLatin1Char(char('A' + raiz[d].digitValue()));
            // For the alphanumeric ones the letters come from the digits themselves, 0 becoming A:
            // base 12345678 turns into 12DEF678. The branch 0001 and the check digits follow.
            f.doc = nfe::CompletaCNPJ(raiz + QStringLiteral("0001"));
            QString nome;
            do {
                nome = QString::fromLatin1(m_r.um(Ramos)) + QLatin1Char(' ') +
                       QString::fromLatin1(m_r.um(Nomes));
            } while (nomes.count(nome));
            nomes.insert(nome);
            f.fantasia = nome;
            f.razao = nome + QLatin1Char(' ') + QString::fromLatin1(m_r.um(Sufixos));
            // About three in ten companies are under Simples Nacional (1), the rest under the
            // normal regime (3). This decides the tax code family of all their items further down.
            f.crt = m_r.chance(0.3) ? 1 : 3;
        }
        // Most suppliers are from the stores' own state.
        const auto& muns = municipios();
        f.mun = m_r.chance(0.55) ? &muns[size_t(m_r.entre(0, 4))]
                                 : &muns[size_t(m_r.entre(5, int(muns.size()) - 1))];
        // Farmers are moved to the first town outside SP after the town was drawn like anyone
        // else's, so the count of draws does not depend on it.
        if (pessoa) f.mun = &muns[5];
        // The length of the state registration depends on the state: 12 digits in SP and 10
        // elsewhere in this demo.
        f.ie = m_r.digitos(QLatin1String(f.mun->uf) == QLatin1String("SP") ? 12 : 10);
        f.rua = QString::fromLatin1(m_r.um(Ruas));
        f.nro = QString::number(m_r.entre(1, 4000));
        f.bairro = QString::fromLatin1(m_r.um(Bairros));
        f.cep = QString::fromLatin1(f.mun->cep) + m_r.digitos(6);
        f.fone = QString::fromLatin1(f.mun->ddd) + QStringLiteral("3") + m_r.digitos(7);
        // Factories are a quarter of the normal-regime companies. The draw is skipped for farmers
        // and Simples Nacional suppliers.
        f.industria = !pessoa && f.crt == 3 && m_r.chance(0.25);
        // Two suppliers the ERP does not know yet; one of them clashes with a registered supplier's name.
        f.cadastrado = !(k == total - 1 || (total >= 20 && k == total - 3));
        f.cpfPontuado = m_r.chance(0.35);
        // Starts at 1, so a registered supplier is known to the main store and may be missing in
        // the others, with a chance of 12 percent for each.
        for (int l = 1; l < int(m_lojas.size()); ++l)
            if (m_r.chance(0.12)) f.semCadastroEm.insert(l);
        f.proximoNumero = m_r.entre(4000, 90000);
        // Past invoices are numbered from 3000 below the current ones, so a supplier can have up
        // to 3000 of them before the two ranges meet. The lowest start is 4000 - 3000 = 1000.
        f.numeroHistorico = f.proximoNumero - 3000;

        // The supplier's catalogue: goods of two or three trades.
        const int nCats = pessoa ? 1 : m_r.entre(2, 3);
        std::vector<const Categoria*> suas;
        // The same category may be drawn twice, so a supplier can end up with fewer trades than
        // nCats.
        for (int c = 0; c < nCats; ++c)
            suas.push_back(&cats[size_t(m_r.entre(0, int(cats.size()) - 1))]);
        if (pessoa) suas = {&cats[size_t(25 + k % 3)]}; // hortifruti
        std::set<int> escolhidos;
        const int nItens = m_r.entre(15, 60);
        // Small categories may not have enough different products, so the search stops after three
        // tries per wanted item and accepts fewer. The first try succeeds, since each category has
        // products; criaNotas relies on this when it draws from a supplier's items.
        for (int t = 0; t < nItens * 3 && int(escolhidos.size()) < nItens; ++t) {
            const auto& lista = porCategoria[suas[size_t(m_r.entre(0, int(suas.size()) - 1))]];
            if (lista.empty()) continue;
            escolhidos.insert(lista[size_t(m_r.entre(0, int(lista.size()) - 1))]);
        }
        const bool mesmoUF = QLatin1String(f.mun->uf) == QLatin1String("SP");
        int seq = 0;
        // The set hands out products in index order, so item codes and later draws do not depend
        // on the order of picking.
        for (int pi : escolhidos) {
            const ProdutoDemo& p = m_produtos[size_t(pi)];
            const Categoria& c = *p.cat;
            ItemForn it;
            it.produto = pi;
            ++seq;
            // Every third supplier uses plain numbers, 1007, 1014 and so on; the others a letter
            // and a counter, so supplier index 1 starts with B-0001.
            it.cProd = k % 3 == 0 ? QStringLiteral("%1").arg(1000 + seq * 7)
                                  : QStringLiteral("%1-%2")
                                        .arg(QChar(QLatin1Char('A' + char(k % 26))))
                                        .arg(seq, 4, 10, QLatin1Char('0'));
            // The writing style goes with the supplier, so all goods of one supplier are described
            // in the same manner.
            it.xProd = descricaoDoFornecedor(p, k % 3);
            // One draw splits the items by rising limits: 5 percent unknown, 12 without barcode, 4
            // with a factor link, 12 by package barcode, the rest by product barcode. An item that
            // does not meet a branch's extra condition falls through: at 0.19 with factor 1 it
            // ends as an ordinary barcode.
            const double sorte = m_r.real(0, 1);
            if (sorte < 0.05) {
                // Goods of the supplier that nothing of the store finds (a link has to be made).
                it.produto = -1;
                it.ident = Ident::Desconhecido;
                // Unknown goods start with 790 instead of the 789 of the products, and are also
                // checked against all barcodes given so far.
                QString e;
                do {
                    const QString corpo = QStringLiteral("790") + m_r.digitos(9);
                    e = corpo + QString::number(nfe::DigitoGtin(corpo));
                } while (m_eans.count(e));
                m_eans.insert(e);
                it.cEAN = m_r.chance(0.5) ? e : QStringLiteral("SEM GTIN");
                it.xProd =
                    QString::fromLatin1(c.nome) + QStringLiteral(" LINHA NOVA ") + QString::number(seq);
            } else if (sorte < 0.17) {
                it.ident = Ident::SemGtin;
                it.cEAN = QStringLiteral("SEM GTIN");
                it.vinculoPontuado = m_r.chance(0.3);
                // Some suppliers renamed their codes: the pending invoices carry the new one.
                if ((k + seq) % 4 == 0) it.cProdNovo = QStringLiteral("N") + it.cProd;
            } else if (sorte < 0.21 && p.fator > 1 && !p.unVenda.startsWith(QLatin1String("KG"))) {
                it.ident = Ident::FatorVinculo;
                // The invoice shows the product's own barcode, but the link stored under it brings
                // a unit and factor that differ from the product's registered ones.
                it.cEAN = p.ean;
            } else if (sorte < 0.33 && !p.dun.isEmpty()) {
                it.ident = Ident::Embalagem;
                it.cEAN = p.dun;
            } else {
                it.ident = Ident::Ean;
                // Some issuers write the barcode as a GTIN-14 with a leading zero.
                it.cEAN = m_r.chance(0.04) ? QStringLiteral("0") + p.ean : p.ean;
            }
            // Invoiced unit and its factor.
            if (it.ident == Ident::FatorVinculo) {
                it.uCom = QStringLiteral("FD");
                // Half the registered factor, but at least 2: a product bought in boxes of 12 is
                // invoiced here in packs of 6. Using the product's own factor would then give
                // double the stock.
                it.fator = std::max(2.0, p.fator / 2);
            } else if (p.fator > 1) {
                it.uCom = p.unCompra;
                it.fator = p.fator;
            } else {
                it.uCom = p.unVenda;
                it.fator = 1;
            }
            // The price is for the invoiced unit and varies around cost: a cost of 4.00 and a
            // factor of 10 give between 38.00 and 43.20.
            it.preco = r2(p.custo * it.fator * m_r.real(0.95, 1.08));
            // Taxes as this supplier bills them.
            it.orig = c.importado ? (m_r.chance(0.5) ? 1 : 2) : 0;
            // Outgoing CFOPs start with 5 inside the state and 6 across states. The stores are in
            // SP, so a supplier's state alone decides.
            const QString prefixo = mesmoUF ? QStringLiteral("5") : QStringLiteral("6");
            if (f.crt == 1) {
                // Simples Nacional suppliers get CSOSN codes: 500 for goods whose substitution tax
                // was retained earlier, otherwise 101, which passes on a credit, or 102, which
                // does not.
                if (c.st) {
                    it.cst = QStringLiteral("500");
                    it.cfop = mesmoUF ? QStringLiteral("5405") : QStringLiteral("6404");
                } else {
                    it.cst = m_r.chance(0.5) ? QStringLiteral("101") : QStringLiteral("102");
                    it.pCredSN = it.cst == QLatin1String("101") ? 2.56 : 0;
                    it.cfop = prefixo + QStringLiteral("102");
                }
            } else if (c.st) {
                // Inside the state the substitution tax was already retained (CST 60), so no rates
                // are needed. From another state the supplier charges it on the invoice (CST 10),
                // which takes its own rate, the margin and the internal rate.
                if (mesmoUF) {
                    it.cst = QStringLiteral("60");
                    it.cfop = QStringLiteral("5405");
                } else {
                    it.cst = QStringLiteral("10");
                    it.cfop = QStringLiteral("6403");
                    it.pICMS = 12;
                    it.pMVAST = m_r.chance(0.5) ? 40 : 70.36;
                    it.pICMSST = 18;
                }
            } else if (c.isento) {
                it.cst = m_r.chance(0.9) ? QStringLiteral("40") : QStringLiteral("41");
                it.cfop = prefixo + QStringLiteral("102");
            } else if (c.reducao && mesmoUF) {
                it.cst = QStringLiteral("20");
                it.pRedBC = 33.33;
                it.pICMS = 18;
                it.cfop = prefixo + QStringLiteral("102");
            } else {
                it.cst = m_r.chance(0.03) ? QStringLiteral("90") : QStringLiteral("00");
                // 18 percent inside the state, 12 percent from outside.
                it.pICMS = mesmoUF ? 18 : 12;
                it.cfop = prefixo + QStringLiteral("102");
            }
            // Factories sell their own production, so CFOPs ending in 102 become 101: 5102 turns
            // into 5101. The substitution codes 5405, 6403 and 6404 do not end that way and stay,
            // and such goods get no IPI either.
            if (f.industria && it.cfop.endsWith(QLatin1String("102"))) {
                it.cfop = prefixo + QStringLiteral("101");
                if (c.industrializado) it.pIPI = 5;
            }
            f.itens.push_back(it);
        }
        m_forn.push_back(std::move(f));
    }
    // The name clash: an unregistered issuer whose legal name is some registered supplier's trade name.
    if (m_forn.size() >= 4) m_forn[m_forn.size() - 1].razao = m_forn[1].fantasia;
    m_resumo.fornecedores = int(m_forn.size());
}

// Tells how a store would post an item; the history and the posted invoices both take their type
// and CFOP from here. The item must have a product, since its index is used unchecked; callers
// pass none of the unknown goods. The order of the tests is a ranking: a bonus of consumables is
// type 6, not 5.
Decisao Construtor::decide(const FornDemo& f, const ItemForn& i, bool bonificado) const {
    const ProdutoDemo& p = m_produtos[size_t(i.produto)];
    int tipo = 1;
    if (bonificado)
        tipo = 6;
    else if (p.cat->usoConsumo)
        tipo = 5;
    else if (i.cst == QLatin1String("20"))
        tipo = 8;
    else if (i.cst == QLatin1String("102") && p.cod % 7 == 0)
        tipo = 9;
    const CfopsTipo c = cfopsDoTipo(tipo);
    const bool mesmoUF = QLatin1String(f.mun->uf) == QLatin1String("SP");
    const bool st = cstSubstituicao(i.cst);
    // For example, CST 10 from a supplier in PR gives type 1 with 2403, and CST 20 from one in SP
    // gives type 8 with 1102.
    return {tipo, QString::fromLatin1(mesmoUF ? (st ? c.st : c.normal) : (st ? c.stFora : c.fora))};
}

// Fills the generator's input from supplier, store and chosen items and has the invoice made. It
// takes the next number from the supplier, so it must be called once per invoice, and lancada and
// pedido must be final before, because they change the item codes and texts.
void Construtor::geraNota(NotaDemo& n, bool historica) {
    FornDemo& f = m_forn[size_t(n.forn)];
    const LojaDemo& l = m_lojas[size_t(n.loja)];
    NotaNFe& e = n.nfe;
    e.dhEmi = n.data;
    // Issuers with a CPF use the series range reserved for them.
    e.serie = f.doc.size() == 11 ? 920 : (f.cod % 5 == 0 ? 2 : 1);
    // Past and current invoices count in separate ranges, so they cannot take each other's
    // numbers.
    e.nNF = historica ? f.numeroHistorico++ : f.proximoNumero++;
    e.cNF = m_r.entre(10000000, 99999999);
    e.emitente.CNPJ = f.doc;
    e.emitente.xNome = f.razao;
    e.emitente.xFant = f.fantasia;
    e.emitente.IE = f.ie;
    e.emitente.xLgr = f.rua;
    e.emitente.nro = f.nro;
    e.emitente.xBairro = f.bairro;
    e.emitente.cMun = QString::fromLatin1(f.mun->cMun);
    e.emitente.xMun = QString::fromLatin1(f.mun->nome);
    e.emitente.UF = QString::fromLatin1(f.mun->uf);
    e.emitente.CEP = f.cep;
    e.emitente.fone = f.fone;
    e.emitente.CRT = f.crt;
    e.destinatario.CNPJ = l.cnpj;
    e.destinatario.xNome = l.razao;
    e.destinatario.IE = l.ie;
    e.destinatario.xLgr = l.rua;
    e.destinatario.nro = l.nro;
    e.destinatario.xBairro = l.bairro;
    e.destinatario.cMun = QString::fromLatin1(l.mun->cMun);
    e.destinatario.xMun = QString::fromLatin1(l.mun->nome);
    e.destinatario.UF = QString::fromLatin1(l.mun->uf);
    // Two digits from the town and six fixed ones make the eight digits of a postal code.
    e.destinatario.CEP = QString::fromLatin1(l.mun->cep) + QStringLiteral("010000").left(6);
    e.destinatario.fone = QString::fromLatin1(l.mun->ddd) + QStringLiteral("33224455");
    // An invoice without items does not count as a bonus invoice, although the loop alone would
    // leave the flag true.
    bool todasBonificadas = !n.itens.empty();
    for (const ItemNota& in : n.itens)
        todasBonificadas = todasBonificadas && in.bonificado;
    if (todasBonificadas)
        e.natOp = QStringLiteral("REMESSA EM BONIFICACAO");
    else if (f.industria)
        e.natOp = QStringLiteral("VENDA DE PRODUCAO DO ESTABELECIMENTO");
    for (const ItemNota& in : n.itens) {
        const ItemForn& it = f.itens[size_t(in.itemForn)];
        ItemNFe x;
        // Posted invoices and those with an order are from before the supplier renamed its codes.
        x.cProd = historica || n.lancada || n.pedido > 0 || it.cProdNovo.isEmpty() ? it.cProd : it.cProdNovo;
        x.cEAN = it.cEAN;
        x.xProd = it.xProd;
        // Goods without a product have no category to take the code from, so they share one fixed
        // NCM and carry no CEST.
        x.NCM = it.produto >= 0 ? QString::fromLatin1(m_produtos[size_t(it.produto)].cat->ncm)
                                : QStringLiteral("21069090");
        if (it.produto >= 0) x.CEST = QString::fromLatin1(m_produtos[size_t(it.produto)].cat->cest);
        // A bonus line keeps the first digit, which tells inside from outside the state, and takes
        // 910: 5102 becomes 5910 and 6403 becomes 6910.
        x.CFOP = in.bonificado ? QString(it.cfop.left(1) + QStringLiteral("910")) : it.cfop;
        x.uCom = it.uCom;
        x.qCom = in.qtde;
        x.vUnCom = it.preco;
        x.vDesc = in.desconto;
        x.orig = it.orig;
        x.CST = it.cst;
        x.pICMS = it.pICMS;
        x.pRedBC = it.pRedBC;
        x.pMVAST = it.pMVAST;
        x.pICMSST = it.pICMSST;
        x.pIPI = it.pIPI;
        x.pCredSN = it.pCredSN;
        x.pisCofinsTributado = !cstSubstituicao(it.cst) && it.cst != QLatin1String("40");
        // The order number goes into each line, as well as into the header and the notes further
        // down, and appears on none of them when pedidoNaNota is false.
        if (n.pedido > 0 && n.pedidoNaNota && !historica) x.xPed = QString::number(n.pedido);
        e.itens.push_back(x);
    }
    // Bonus invoices have no freight and also skip this draw. About three in ten of the others
    // name one of three carriers, chosen from the supplier's index so that a supplier keeps its
    // carrier.
    if (!todasBonificadas && m_r.chance(0.3)) {
        e.vFrete = r2(m_r.real(15, 180));
        e.modFrete = 0;
        e.transporta.CNPJ = nfe::CompletaCNPJ(QStringLiteral("0876543") + QString::number(1 + n.forn % 3) +
                                              QStringLiteral("0001"));
        e.transporta.xNome = n.forn % 2 ? QStringLiteral("TRANSPORTADORA RODOVIA LTDA")
                                        : QStringLiteral("EXPRESSO PAULISTA LTDA");
        e.transporta.IE = QStringLiteral("110042490114");
        e.transporta.xLgr = QStringLiteral("AV DAS NACOES 1500");
        e.transporta.xMun = QStringLiteral("SAO PAULO");
        e.transporta.UF = QStringLiteral("SP");
    }
    e.qVol = m_r.entre(1, 40);
    e.pesoL = m_r.real(5, 600);
    e.pesoB = e.pesoL * 1.05;
    // Nothing is to be paid for a bonus invoice, so it has no instalments.
    e.parcelas = todasBonificadas ? 0 : m_r.entre(1, 3);
    if (n.pedido > 0 && n.pedidoNaNota && !historica) {
        e.xPed = QString::number(n.pedido);
        e.infCpl = QStringLiteral("PEDIDO DE COMPRA %1.").arg(n.pedido);
        if (f.crt == 1)
            e.infCpl += QStringLiteral(" DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL");
    } else if (f.crt == 1) {
        e.infCpl = QStringLiteral("DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL");
    }
    // Normal-regime issuers carry the tax reform's groups since 2026 (Simples Nacional only from 2027).
    e.ibsCbs = f.crt == 3 && e.dhEmi.date().year() >= 2026;
    // Comes last, because the generator needs the finished input; access key, XML and totals are
    // read from the result from here on.
    n.gerada = GeraNFe(e);
}

// Draws the invoices, sorts them by date, then gives out orders, postings and NSUs, and makes the
// XML. Numbering after sorting is what lets order numbers, NSUs and each supplier's invoice
// numbers rise with the date.
void Construtor::criaNotas() {
    const int total = m_o.notas;
    const int dias = std::max(1, m_o.diasPeriodo);
    // Suppliers with goods a store can receive.
    for (int k = 0; k < total; ++k) {
        NotaDemo n;
        // An unregistered supplier is drawn again once, and the second result stands. That makes
        // new issuers rare without excluding them.
        n.forn = m_r.entre(0, int(m_forn.size()) - 1);
        // New issuers are rarer than the regular ones.
        if (!m_forn[size_t(n.forn)].cadastrado) n.forn = m_r.entre(0, int(m_forn.size()) - 1);
        // The main store receives most.
        n.loja = m_lojas.size() == 1 || m_r.chance(0.45) ? 0 : m_r.entre(1, int(m_lojas.size()) - 1);
        // The period ends with the base date: 30 days give dates from 29 days before it up to the
        // day itself.
        const QDate d = m_base.addDays(-m_r.entre(0, dias - 1));
        n.data = QDateTime(d, QTime(m_r.entre(7, 18), m_r.entre(0, 59), m_r.entre(0, 59)));
        const FornDemo& f = m_forn[size_t(n.forn)];
        // At least one line, and no more than the supplier has different items, whatever the
        // option says.
        const int maximo = std::max(1, std::min(m_o.itensMaximo, int(f.itens.size())));
        // The power pushes the result towards small invoices: with a maximum of 20, a draw of 0.5
        // gives about 0.31 * 20 = 6.2 and so 7 lines instead of the 11 an even spread would give.
        const int quantos = std::min(maximo, 1 + int(std::floor(std::pow(m_r.real(0, 1), 1.7) * maximo)));
        std::set<int> usados;
        const bool bonificacao = m_r.chance(0.03);
        // A supplier item appears once per invoice at most. Repeated draws use up a try, and after
        // three tries per wanted line the invoice stays shorter; the first try succeeds, so it has
        // at least one line.
        for (int t = 0; t < quantos * 3 && int(usados.size()) < quantos; ++t) {
            const int i = m_r.entre(0, int(f.itens.size()) - 1);
            if (usados.count(i)) continue;
            usados.insert(i);
            const ItemForn& it = f.itens[size_t(i)];
            ItemNota in;
            in.itemForn = i;
            const bool kg = it.uCom == QLatin1String("KG");
            // Weights have three decimals, from 2 to 60 kilos. Boxes run up to 20 and single units
            // up to 48.
            in.qtde =
                kg ? std::round(m_r.real(2, 60) * 1000) / 1000 : double(m_r.entre(1, it.fator > 1 ? 20 : 48));
            // Either the whole invoice is a bonus, or single lines are, and the latter not for
            // unknown goods.
            in.bonificado = bonificacao || (it.produto >= 0 && m_r.chance(0.02));
            // One in five paid lines gets a discount of 2 to 8 percent of its value; bonus lines
            // get none.
            in.desconto =
                !in.bonificado && m_r.chance(0.2) ? r2(in.qtde * it.preco * m_r.real(0.02, 0.08)) : 0;
            n.itens.push_back(in);
        }
        const double s = m_r.real(0, 1);
        // 78 percent have their XML, 11 percent wait for it and 11 percent are unavailable.
        n.status = s < 0.78 ? Status::Disponivel : s < 0.89 ? Status::Aguardando : Status::Indisponivel;
        n.cancelada = m_r.chance(0.03);
        // A cancelled invoice gets no correction letter as well.
        n.carta = !n.cancelada && m_r.chance(0.02);
        // Waiting invoices have a manifestation in any case, science or confirmation; available
        // ones have it half of the time, and some unavailable ones are marked as unknown to the
        // store.
        if (n.status == Status::Aguardando)
            n.manifestacao =
                m_r.chance(0.6) ? QStringLiteral("ManifDestCiencia") : QStringLiteral("ManifDestConfirmacao");
        else if (n.status == Status::Disponivel && m_r.chance(0.5))
            n.manifestacao = QStringLiteral("ManifDestCiencia");
        else if (n.status == Status::Indisponivel && m_r.chance(0.3))
            n.manifestacao = QStringLiteral("ManifDestDesconhecimento");
        const double m = m_r.real(0, 1);
        // Seven in ten rows name the store by CNPJ and id, two by CNPJ alone and one by id alone,
        // so that the program has to match a store in all three ways.
        n.modoLoja = m < 0.7 ? 0 : m < 0.9 ? 1 : 2;
        m_notas.push_back(std::move(n));
    }
    // The stable sort keeps invoices of the same moment in the order they were drawn, so the
    // result is the same on any standard library.
    std::stable_sort(m_notas.begin(), m_notas.end(),
                     [](const NotaDemo& a, const NotaDemo& b) { return a.data < b.data; });
    // Orders for about a third of the invoices whose goods all have a product; half of them named in the
    // invoice (a draw of its own, so that the rest of the demo stays as it was).
    std::map<int, int> proximoPedido;
    // Seeded from the same option but apart from m_r; its draws do not disturb the main sequence.
    Sorteio naNota(m_o.semente * 53 + 5);
    for (NotaDemo& n : m_notas) {
        bool todosComProduto = true;
        for (const ItemNota& in : n.itens)
            todosComProduto =
                todosComProduto && m_forn[size_t(n.forn)].itens[size_t(in.itemForn)].produto >= 0;
        if (todosComProduto && !n.cancelada && m_r.chance(0.33)) {
            int& prox = proximoPedido[n.loja];
            // Each store counts its orders from 5001. Several stores can therefore have the same
            // order number, which is no clash because each has its own database.
            if (prox == 0) prox = 5001;
            n.pedido = prox++;
            n.pedidoNaNota = naNota.chance(0.5);
        }
        // A posted invoice needs a product for each line, its XML, and a supplier known to that
        // very store. gravaEntrada depends on this: it looks up products by index and writes the
        // supplier's code.
        n.lancada = todosComProduto && !n.cancelada && n.status == Status::Disponivel && m_r.chance(0.22) &&
                    m_forn[size_t(n.forn)].cadastrado && !m_forn[size_t(n.forn)].semCadastroEm.count(n.loja);
    }
    // One NSU sequence runs across all stores, with steps of 1 to 4 so that there are gaps.
    int nsu = m_r.entre(1000, 5000);
    for (size_t k = 0; k < m_notas.size(); ++k) {
        NotaDemo& n = m_notas[k];
        n.nsu = nsu;
        nsu += m_r.entre(1, 4);
        geraNota(n, false);
        progresso(QStringLiteral("Gerando notas"), int(k + 1), int(m_notas.size()));
    }
}

// ------------------------------------------------------------------------------------------------ writing

void Construtor::gravaEntrada(Database& db, int loja, const NotaDemo& n, int codEntrada,
                              const QDateTime& entrada, const QString& chave, Query& insItem,
                              Query& insContabil, Query& insMov, bool historica) {
    // Index lookups here are unchecked; the callers pass invoices whose lines all have a product.
    const FornDemo& f = m_forn[size_t(n.forn)];
    const NFeGerada& g = n.gerada;
    const QString codMun = QString::fromLatin1(f.mun->cMun);
    // The values follow the question marks by position, so a new column needs its value at the
    // same place in the list. Versao_APP is 0 for past entries whose code is divisible by 5 and
    // 1001 for the rest.
    db.executa(
        QStringLiteral(
            "INSERT INTO ENTRADA_ESTOQUE (COD_LOJA, COD_ENTRADA, DATA_ENTRADA, HORA, DATA_LANCAMENTO, "
            "FLG_STATUS, "
            "VLR_TOTAL, VLR_MERCADORIA, VLR_FRETE, VLR_DESCONTO, VLR_ICMS, VLR_ICMS_ST, VLR_IPI, "
            "VLR_BASE_ICMS, "
            "VLR_BASE_SUB, MODELO, SERIE, SUB_SERIE, DOCUMENTO_NF, COD_FORN, DATA_EMIS, VLR_COFINS, VLR_PIS, "
            "VLR_OUTAS_DESP, VLR_SEGURO, VLR_BONIFICACAO, CHAVE_NFE, Versao_APP, CHK_PEND_FIN, CHK_PEND_PCO, "
            "VLR_BASE_ICMS_DOCUMENTO, VLR_ICMS_DOCUMENTO, VLR_BASE_ICMS_SUB_DOCUMENTO, "
            "VLR_ICMS_SUB_DOCUMENTO, "
            "VLR_FCP, VLR_FCP_ST, VLR_FCP_ST_RET, VLR_FCP_DOCUMENTO, VLR_FCPST_DOCUMENTO, COD_MUNICIPIO) "
            "VALUES "
            "(1, ?, ?, ?, ?, 'A', ?, ?, ?, ?, ?, ?, ?, ?, ?, '55', ?, '1', ?, ?, ?, ?, ?, 0, 0, 0, ?, ?, "
            "'T', 'T', "
            "?, ?, ?, ?, ?, 0, 0, ?, 0, ?)"),
        Valores{codEntrada,
                entrada.date(),
                entrada,
                entrada.date(),
                g.vNF,
                g.vProd,
                g.vFrete,
                g.vDesc,
                g.vICMS,
                g.vST,
                g.vIPI,
                g.vBC,
                g.vBCST,
                QString::number(n.nfe.serie),
                QString::number(n.nfe.nNF),
                f.cod,
                n.data.date(),
                g.vCOFINS,
                g.vPIS,
                chave,
                historica && codEntrada % 5 == 0 ? 0 : 1001,
                g.vBC,
                g.vICMS,
                g.vBCST,
                g.vST,
                g.vFCP,
                g.vFCP,
                QString::fromLatin1(f.mun->cMun).left(2) + codMun.mid(2)});
    for (size_t k = 0; k < n.itens.size(); ++k) {
        const ItemNota& in = n.itens[k];
        const ItemForn& it = f.itens[size_t(in.itemForn)];
        const ProdutoDemo& p = m_produtos[size_t(it.produto)];
        // Computed values of the same line; the generator's items and the invoice's run in
        // parallel.
        const NFeGerada::Valores& v = g.itens[k];
        const Decisao d = decide(f, it, in.bonificado);
        // Stock is kept in sales units: 3 boxes of 12 are posted as 36.
        const double qtde = std::round(in.qtde * it.fator * 1000) / 1000;
        // The document code joins origin and CST, so origin 1 with CST 00 is "100". CSOSNs already
        // have three digits and stay; the store's own code for them is "090".
        const QString cstDoc = it.cst.size() == 3 ? it.cst : QString::number(it.orig) + it.cst;
        const QString cst = it.cst.size() == 3 ? QStringLiteral("090") : cstDoc;
        // The movement type's rules on ICMS: zero for ST and for the no-credit type, reduced base for type 8.
        double base = v.vBC, aliq = it.pICMS, icms = v.vICMS, red = it.pRedBC;
        // Covers bonus and no-credit types, the ordinary substitution CFOPs 1403 and 2403, and all
        // Simples Nacional items. The document columns further down still receive the values of
        // the invoice.
        if (d.tipo == 9 || d.tipo == 6 || d.cfop.endsWith(QLatin1String("403")) || it.cst.size() == 3) {
            base = aliq = icms = red = 0;
        } else if (d.tipo == 8) {
            // Recomputed from the line's cost instead of copied: a cost of 100.00 less 33.33
            // percent gives a base of 66.67, and 18 percent of that is 12.00.
            red = 33.33;
            aliq = 18;
            base = r2(v.custo - red * v.custo / 100);
            icms = r2(aliq * base / 100);
        }
        // The unit cost is the line's cost per sales unit, with a guard for quantity zero. The
        // list pairs with insItem's placeholders, prepared in gravaLoja, by position.
        insItem.executa(Valores{codEntrada,
                                int(k + 1),
                                entrada.date(),
                                p.cod,
                                p.descricao,
                                qtde,
                                qtde > 0 ? v.custo / qtde : 0.0,
                                v.custo,
                                v.vProd,
                                p.cat->depto,
                                p.custo,
                                cst,
                                cstDoc,
                                d.cfop,
                                d.cfop,
                                n.nfe.itens[k].CFOP,
                                d.tipo,
                                QString::fromLatin1(p.cat->ncm),
                                base,
                                aliq,
                                icms,
                                red,
                                v.vBCST,
                                it.pICMSST,
                                v.vICMSST,
                                v.vIPI,
                                it.pIPI,
                                v.vBC,
                                it.pICMS,
                                v.vICMS,
                                v.vBCST,
                                it.pICMSST,
                                v.vICMSST,
                                it.cst.size() == 3 ? QStringLiteral("T") : QStringLiteral("F"),
                                in.desconto,
                                v.vICMSSTRet,
                                v.vPIS,
                                v.vCOFINS,
                                base,
                                aliq,
                                red,
                                v.vBCST,
                                it.pICMSST,
                                in.desconto});
        // Has to be read right after the item's insert; the accounting row that follows would
        // replace the last id.
        const qint64 idItem = db.ultimoId();
        // The last part is what remains of the cost after base, substitution tax and IPI. Retained
        // substitution tax is taken off and shown for CST 60 alone.
        insContabil.executa(Valores{
            codEntrada, int(k + 1), v.custo, base, 0.0,
            r2(v.custo - base - v.vICMSST - v.vIPI - (it.cst == QLatin1String("60") ? v.vICMSSTRet : 0)),
            v.vIPI, v.vICMSST, it.cst == QLatin1String("60") ? v.vICMSSTRet : 0.0});
        insMov.executa(Valores{entrada, entrada.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), p.cod, qtde,
                               codEntrada, idItem});
        // A column name cannot be bound as a parameter, so it is put into the text; both places of
        // %1 get the same name. The store at index 1 keeps its stock in QTDE_DEPOSITO, the others
        // in QTDE_ESTOQUE_LOJA. The cost is rounded to six decimals: 1.2345678 becomes 1.234568.
        db.executa(
            QStringLiteral("UPDATE PRODUTO SET %1 = %1 + ?, VLR_ULTIMO_CUSTO = ?, DATA_ULT_ENTRADA = ? WHERE "
                           "COD_PROD = ?")
                .arg(loja == 1 ? QStringLiteral("QTDE_DEPOSITO") : QStringLiteral("QTDE_ESTOQUE_LOJA")),
            Valores{qtde, qtde > 0 ? r2(v.custo / qtde * 10000) / 10000 : p.custo, entrada.date(), p.cod});
    }
}

// Writes one store's database in three transactions: registers with products and suppliers, then
// entries, then orders, counts and NSU counters. The order follows the data, since entries raise
// the stock of products that must already be there.
void Construtor::gravaLoja(int loja) {
    const LojaDemo& l = m_lojas[size_t(loja)];
    auto db = abre(l.banco);
    data::CriaEsquemaLoja(*db);
    // Our upkeep on it, as on a customer's database.
    const ResultadoManutencao r = data::VerificaEstruturaBanco(*db);
    if (!r.falhas.isEmpty())
        throw Erro(
            QStringLiteral("Falha ao preparar %1: %2").arg(l.banco, r.falhas.join(QStringLiteral("; "))));
    // Stores start from the same schema, so the largest count is kept rather than a sum over the
    // stores.
    m_resumo.alteracoesEstrutura = std::max(m_resumo.alteracoesEstrutura, int(r.alteracoes.size()));
    Transaction t(*db);
    // COD_LOJA is 1 in each database, because each holds a single store; the store's id in the
    // group is in the store list written by gravaLojas.
    db->executa(
        QStringLiteral(
            "INSERT INTO LOJA (COD_LOJA, CNPJ, RAZAO_SOCIAL, NOME_REDUZIDO, INSCRICAO_ESTADUAL, "
            "ENDERECO, NUMERO, BAIRRO, CIDADE, COD_CIDADE, UF, CEP, TELEFONE, ULTIMO_NSU, "
            "ULTIMA_CONSULTA_NSU) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'SP', ?, '1133224455', 0, NULL)"),
        Valores{common::FormataCNPJCPF(l.cnpj), l.razao, l.fantasia, l.ie, l.rua, l.nro, l.bairro,
                QString::fromLatin1(l.mun->nome), QString::fromLatin1(l.mun->cMun),
                QString::fromLatin1(l.mun->cep) + QStringLiteral("010000").left(6)});
    // ESTOQUE is 'T' for the store at index 1 alone. That agrees with the stock columns chosen for
    // products and in gravaEntrada; the three places have to change together.
    db->executa(
        QStringLiteral(
            "INSERT INTO CONFIGURACAO (COD_LOJA, ESTOQUE, CHK_REPLICA_FORN, "
            "CHK_PRIORIZA_VINCULO_ENTRADA, ENT_CHK_VINC_AUTOMATICO, ENT_CHK_EXIGIR_VINC, "
            "ENT_CHK_EXIGIR_CONF, ENT_CHK_EXIGIR_CONF_AUTORIZACAO) VALUES (1, ?, 'T', 'F', 'T', ?, ?, "
            "'F')"),
        Valores{loja == 1 ? QStringLiteral("T") : QStringLiteral("F"),
                m_o.exigeVinculo ? QStringLiteral("T") : QStringLiteral("F"),
                m_o.exigeConferencia ? QStringLiteral("T") : QStringLiteral("F")});
    db->executa(QStringLiteral(
        "INSERT INTO CATALOGO_TABELAS (ID, NOME) VALUES (1, 'PRODUTO'), (2, 'FORNECEDOR'), "
        "(12, 'ENTRADA_ESTOQUE'), (37, 'ITEMS_ENTRADA'), (38, 'ITEMS_SAIDA'), (41, 'PEDIDO_COMPRA')"));
    db->executa(QStringLiteral(
        "INSERT INTO EST_TIPO (COD_TIPO_ESTOQUE, DESCRICAO, CHK_ATIVO) VALUES (1, 'LOJA', 'T'), "
        "(2, 'DEPOSITO', 'T'), (3, 'AVARIAS', 'F')"));
    db->executa(
        QStringLiteral("INSERT INTO EST_CFG_DEPARTAMENTO (COD_DEPART, COD_SUB_DEPART, COD_TIPO_ESTOQUE, "
                       "CHK_ALTERA) VALUES (2, 1, 2, 'T'), (7, 2, 2, 'F'), (8, 1, 3, 'F')"));
    for (int i = 0; i < int(Funcionarios.size()); ++i)
        db->executa(QStringLiteral("INSERT INTO FUNCIONARIO (COD_FUNC, NOME, FUNCAO) VALUES (?, ?, ?)"),
                    Valores{i + 1, QString::fromLatin1(Funcionarios[size_t(i)]),
                            i < 3 ? QStringLiteral("CONFERENTE") : QStringLiteral("ESTOQUISTA")});
    // CFOPs: the code is kept as text in DESCRICAO; the bonus ones are flagged.
    static const std::vector<std::pair<const char*, const char*>> cfops = {
        {"1101", "COMPRA PARA INDUSTRIALIZACAO"},
        {"1102", "COMPRA PARA COMERCIALIZACAO"},
        {"1202", "DEVOLUCAO DE VENDA"},
        {"1401", "COMPRA P/ INDUSTRIALIZACAO EM OPERACAO COM ST"},
        {"1403", "COMPRA P/ COMERCIALIZACAO EM OPERACAO COM ST"},
        {"1407", "COMPRA DE USO E CONSUMO COM ST"},
        {"1411", "DEVOLUCAO DE VENDA COM ST"},
        {"1556", "COMPRA DE MATERIAL PARA USO OU CONSUMO"},
        {"1910", "ENTRADA DE BONIFICACAO"},
        {"1912", "ENTRADA PARA DEMONSTRACAO"},
        {"2101", "COMPRA PARA INDUSTRIALIZACAO"},
        {"2102", "COMPRA PARA COMERCIALIZACAO"},
        {"2202", "DEVOLUCAO DE VENDA"},
        {"2401", "COMPRA P/ INDUSTRIALIZACAO EM OPERACAO COM ST"},
        {"2403", "COMPRA P/ COMERCIALIZACAO EM OPERACAO COM ST"},
        {"2407", "COMPRA DE USO E CONSUMO COM ST"},
        {"2411", "DEVOLUCAO DE VENDA COM ST"},
        {"2556", "COMPRA DE MATERIAL PARA USO OU CONSUMO"},
        {"2910", "ENTRADA DE BONIFICACAO"},
        {"2912", "ENTRADA PARA DEMONSTRACAO"},
        {"5101", "VENDA DE PRODUCAO DO ESTABELECIMENTO"},
        {"5102", "VENDA DE MERCADORIA ADQUIRIDA"},
        {"5405", "VENDA DE MERCADORIA COM ST RETIDA ANTERIORMENTE"},
        {"5910", "REMESSA EM BONIFICACAO"},
        {"6101", "VENDA DE PRODUCAO DO ESTABELECIMENTO"},
        {"6102", "VENDA DE MERCADORIA ADQUIRIDA"},
        {"6403", "VENDA DE MERCADORIA COM ST"},
        {"6404", "VENDA DE MERCADORIA COM ST RETIDA"},
        {"6910", "REMESSA EM BONIFICACAO"}};
    int codCfop = 0;
    // The list contains all the CFOPs that cfopsDoTipo can return, so a posted entry finds its
    // code here. Codes ending in 910 are the bonus ones.
    for (const auto& [cfop, nome] : cfops) {
        const QString c = QString::fromLatin1(cfop);
        db->executa(QStringLiteral(
                        "INSERT INTO CFOP (COD_CFOP, DESCRICAO, NATUREZA, CHK_BONIFICA) VALUES (?, ?, ?, ?)"),
                    Valores{++codCfop, c, QString::fromLatin1(nome),
                            c.endsWith(QLatin1String("910")) ? QStringLiteral("T") : QStringLiteral("F")});
    }
    db->executa(QStringLiteral(
        "INSERT INTO NATUREZA_OPERACAO (COD_NATUREZA, DESCRICAO, CFOP, CHK_BONIFICA) VALUES "
        "(1, 'COMPRA PARA COMERCIALIZACAO', '1102', 'F'), (2, 'ENTRADA DE BONIFICACAO', '1910', "
        "'T'), (3, 'COMPRA DE USO E CONSUMO', '1556', 'F')"));
    // Tax situations: normal CSTs for origins 0-2 and the Simples Nacional CSOSNs.
    int codCst = 0;
    static const char* const tributacoes[] = {"00", "10", "20", "30", "40", "41",
                                              "50", "51", "60", "70", "90"};
    // Three origins times eleven codes give rows 1 to 33; the ten CSOSNs go on from 34 to 43 with
    // the same counter.
    for (int orig = 0; orig <= 2; ++orig)
        for (const char* t : tributacoes) {
            const QString trib = QString::fromLatin1(t);
            const QString cst = QString::number(orig) + trib;
            const bool st = trib == QLatin1String("10") || trib == QLatin1String("30") ||
                            trib == QLatin1String("60") || trib == QLatin1String("70");
            const bool base = trib == QLatin1String("00") || trib == QLatin1String("10") ||
                              trib == QLatin1String("20") || trib == QLatin1String("51") ||
                              trib == QLatin1String("70") || trib == QLatin1String("90");
            // Without credit the code keeps its origin and becomes 90, so 120 turns into 190. CST
            // 60 is marked as substitution but not for calculation, since its tax was retained
            // before.
            db->executa(
                QStringLiteral("INSERT INTO PROD_CST (COD_CST, CST, COD_ORIGEM, COD_TRIBUTACAO, DESCRICAO, "
                               "CHK_SIMPLES_NACIONAL, CST_CRED, CST_N_CRED, CHK_ICMS_ST, CHK_CALC_BASE, "
                               "CHK_CALC_SUBST) VALUES (?, ?, ?, ?, ?, 'F', ?, ?, ?, ?, ?)"),
                Valores{++codCst, cst, QString::number(orig), trib, QStringLiteral("CST ") + cst, cst,
                        QString::number(orig) + QStringLiteral("90"),
                        st ? QStringLiteral("T") : QStringLiteral("F"),
                        base ? QStringLiteral("T") : QStringLiteral("F"),
                        st && trib != QLatin1String("60") ? QStringLiteral("T") : QStringLiteral("F")});
        }
    // Each row holds the CSOSN, the CST that replaces it both with and without credit, and the
    // substitution flag. These rows have no origin.
    static const char* const csosns[][3] = {{"101", "090", "F"}, {"102", "040", "F"}, {"103", "040", "F"},
                                            {"201", "060", "T"}, {"202", "060", "T"}, {"203", "060", "T"},
                                            {"300", "041", "F"}, {"400", "041", "F"}, {"500", "060", "T"},
                                            {"900", "090", "F"}};
    for (const auto& s : csosns)
        db->executa(
            QStringLiteral("INSERT INTO PROD_CST (COD_CST, CST, COD_ORIGEM, COD_TRIBUTACAO, DESCRICAO, "
                           "CHK_SIMPLES_NACIONAL, CST_CRED, CST_N_CRED, CHK_ICMS_ST, CHK_CALC_BASE, "
                           "CHK_CALC_SUBST) VALUES (?, ?, NULL, ?, ?, 'T', ?, ?, ?, 'F', 'F')"),
            Valores{++codCst, QString::fromLatin1(s[0]), QString::fromLatin1(s[0]),
                    QStringLiteral("CSOSN ") + QString::fromLatin1(s[0]), QString::fromLatin1(s[1]),
                    QString::fromLatin1(s[1]), QString::fromLatin1(s[2])});
    // Movement types: the seeded defaults plus the demo's rules.
    for (const TipoDemo& td : tiposDemo())
        db->executa(
            QStringLiteral("INSERT INTO TIPO_MOVIMENTACAO (COD_TIPO, DESC_TIPO, CFOP_NORMAL, CFOP_ST, "
                           "CFOP_FORA_EST, CFOP_ST_FORA_EST, FLG_TIPO, CHK_CREDICMS, CHK_ICMSDIF, REDBASE, "
                           "ALQ_ICMS, CHK_CRED_ICMS401, CHK_MOVE_EST, CHK_PRIORIZA_VINCULO_ENTRADA) VALUES "
                           "(?, ?, ?, ?, ?, ?, 'E', ?, ?, ?, ?, ?, ?, ?)"),
            Valores{td.cod, QString::fromUtf8(td.desc), QString::fromLatin1(td.normal),
                    QString::fromLatin1(td.st), QString::fromLatin1(td.fora), QString::fromLatin1(td.stFora),
                    QString::fromLatin1(td.credIcms), QString::fromLatin1(td.icmsDif), td.redBase, td.alqIcms,
                    QString::fromLatin1(td.cred401), QString::fromLatin1(td.moveEst),
                    QString::fromLatin1(td.prioriza)});

    // Products: the same catalogue in every store, each with its own stock.
    {
        Query ins = db->prepara(QStringLiteral(
            "INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, BARRAS_EMBALAGEM, DESCRICAO, CHK_ATIVO, "
            "FLG_UNIDADE_VENDA, FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, VLR_PRECO, VLR_PRECO_PROMOCAO, "
            "FLG_SITUACAO_TRIB, COD_ICMS, COD_DEPART, COD_SUBDEPART, COD_GRUPO_FINANC, VLR_ULTIMO_CUSTO, "
            "COD_NCM, "
            "CUSTO_EMB, QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, "
            "?, ?, ?, "
            "?, ?, ?, ?)"));
        // Each store has its own stream, so its stock levels differ from the others' and do not
        // touch m_r.
        Sorteio r(m_o.semente * 31 + quint64(loja));
        for (const ProdutoDemo& p : m_produtos) {
            // Products 97, 194 and so on are inactive.
            const bool ativo = p.cod % 97 != 0;
            // The sale price is 38 percent above cost, and every 41st product has an empty NCM.
            // The opening stock goes into one of the two stock columns, the one gravaEntrada
            // raises later, and the other starts at zero.
            ins.executa(Valores{
                p.cod, p.ean, p.dun.isEmpty() ? QVariant() : QVariant(p.dun), p.descricao,
                ativo ? QStringLiteral("T") : QStringLiteral("F"), p.unVenda, p.unCompra, p.fator,
                r2(p.custo * 1.38), QString::fromLatin1(p.cat->st ? "F" : (p.cat->isento ? "I" : "T")),
                p.cat->st ? 3 : 1, p.cat->depto, p.subdepto, p.cat->depto * 10 + 1, p.custo,
                p.cod % 41 == 0 ? QString() : QString::fromLatin1(p.cat->ncm), r2(p.custo * p.fator),
                loja == 1 ? double(r.entre(0, 300)) : 0.0, loja == 1 ? 0.0 : double(r.entre(0, 300))});
        }
        // Selects from the products, so it must follow the loop that inserts them.
        db->executa(QStringLiteral(
            "INSERT INTO EST_CFG_PRODUTO_EXECAO (COD_PROD, COD_TIPO_ESTOQUE, CHK_ALTERA) "
            "SELECT COD_PROD, 1, 'T' FROM PRODUTO WHERE COD_DEPART = 2 AND COD_PROD % 10 = 0"));
    }
    // Suppliers (a few missing in the other stores) and their links.
    {
        Query ins = db->prepara(QStringLiteral("INSERT INTO FORNECEDOR (COD_FORN, RAZAO_SOCIAL, NOME, UF, "
                                               "CPF, INSCRICAO_ESTADUAL, ENDERECO, NUMERO, BAIRRO, "
                                               "CIDADE, CEP, TELEFONE, COD_UF, COD_CIDADE, FLG_TIPO_PESSOA, "
                                               "COD_LOJA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                               "?, ?, ?, ?, ?, 1)"));
        Query link =
            db->prepara(QStringLiteral("INSERT INTO PROD_ENT_NFE (COD_FABRICANTE, COD_INTERNO, CNPJ, "
                                       "FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA) VALUES (?, ?, ?, ?, ?)"));
        for (const FornDemo& f : m_forn) {
            // An unregistered supplier is left out of all stores, and some registered ones out of
            // this one.
            if (!f.cadastrado || f.semCadastroEm.count(loja)) continue;
            const QString cMun = QString::fromLatin1(f.mun->cMun);
            // Names are cut to 50 characters. The town code is split into the state's two digits
            // and the rest, and a document of 14 characters marks a company, which also holds for
            // alphanumeric CNPJs.
            ins.executa(Valores{f.cod, f.razao.left(50), f.fantasia.left(50), QString::fromLatin1(f.mun->uf),
                                f.cpfPontuado ? common::FormataCNPJCPF(f.doc) : f.doc, f.ie, f.rua, f.nro,
                                f.bairro, QString::fromLatin1(f.mun->nome), f.cep,
                                common::FormataTelefone(f.fone), cMun.left(2), cMun.mid(2),
                                f.doc.size() >= 14 ? QStringLiteral("J") : QStringLiteral("F")});
        }
        // Links are written for suppliers missing from FORNECEDOR too, because they are tied to
        // the document and not to the supplier's code.
        for (const FornDemo& f : m_forn)
            for (const ItemForn& it : f.itens) {
                // Items without a barcode are linked by the supplier's old code, with unit and
                // factor left null. Factor links use the barcode as their code and bring both. The
                // other kinds need no link.
                if (it.ident == Ident::SemGtin)
                    link.executa(Valores{it.cProd, m_produtos[size_t(it.produto)].cod,
                                         it.vinculoPontuado ? common::FormataCNPJCPF(f.doc) : f.doc,
                                         QVariant(), QVariant()});
                else if (it.ident == Ident::FatorVinculo)
                    link.executa(
                        Valores{it.cEAN, m_produtos[size_t(it.produto)].cod, f.doc, it.uCom, it.fator});
            }
    }
    // Committed before the entries start, so these find products, suppliers and types complete.
    t.commit();

    // History: past entries in which this store decided CFOP and type for most goods it receives now.
    Transaction th(*db);
    // Prepared once and reused for all items of all entries of this store, both past and current.
    Query insItem = db->prepara(QStringLiteral(
        "INSERT INTO ITEMS_ENTRADA (COD_LOJA, COD_ENTRADA, COD_ITEM_ENTRADA, DATA_ENTRADA, COD_PROD, "
        "DESCRICAO, "
        "QUANTIDADE, VLR_CUSTO, VLR_TOTAL, VLR_TOTAL_BRUTO, COD_GRUPO_FINANC, VLR_CUSTOANT, CST, "
        "CST_DOCUMENTO, CFOP, "
        "CFOP_DANFE, CFOP_DOCUMENTO, COD_TIPO, NCM, VLR_BASE_ICMS, VLR_ALIQ_ICMS, VLR_ICMS, "
        "VLR_RED_BASE_ICMS, "
        "VLR_BASE_ICMS_SUB, VLR_ALIQ_ICMS_SUB, VLR_ICMS_SUB, VLR_IPI, VLR_ALIQ_IPI, VLR_BASE_ICMS_DOCUMENTO, "
        "VLR_ALIQ_ICMS_DOCUMENTO, VLR_ICMS_DOCUMENTO, VLR_BASE_ICMS_SUB_DOCUMENTO, "
        "VLR_ALIQ_ICMS_SUB_DOCUMENTO, "
        "VLR_ICMS_SUB_DOCUMENTO, FLG_CSOSN, VLR_DESCONTO, VLR_ICMSST_RET_DOCUMENTO, VLR_PIS, VLR_COFINS, "
        "BASEICM, ICMS, "
        "REDBASEICM, BASEICMSUB, ICMSSUB, VLR_DESC_INDIVIDUAL, CHK_MOVE_EST, COD_ESTOQUE, REGRA_VALIDACAO, "
        "CHK_ESTOQUE) "
        "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'T', 1, 1, 'T')"));
    Query insContabil = db->prepara(QStringLiteral(
        "INSERT INTO ITEMS_ENTRADA_CONTABIL (COD_ENTRADA, COD_ITEM_ENTRADA, VLR_CONTABIL, VLR_BASE_ICMS, "
        "VLR_ISENTO, "
        "VLR_OUTROS, VLR_IPI, VLR_ICMSST, VLR_ICMS_SUBSTITUIDO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Query insMov = db->prepara(QStringLiteral("INSERT INTO PRODUTO_MOVIMENTACAO (DATA_SERVER, DATA, "
                                              "COD_ESTOQUE, COD_PROD, QUANTIDADE, FLG_TIPO_MOV, "
                                              "ORIGEM_TABELA, ORIGEM_TELA, DOCUMENTO_NOTA, DOCUMENTO_ITEM, "
                                              "CHK_PROD_ESTOQUE) VALUES (?, ?, 1, ?, ?, 'E', 37, "
                                              "'BEXORIM DANFE', ?, ?, 'T')"));
    // Codes start at 100 for the first store, 107 for the second and so on, and run on from the
    // past entries into the posted invoices.
    int codEntrada = 100 + loja * 7;
    int feitos = 0;
    for (const NotaDemo& h : m_historico[loja]) {
        // Goods arrive one to three days after the invoice; its number decides which, so no draw
        // is needed.
        const QDateTime entrada = h.data.addDays(1 + (h.nfe.nNF % 3));
        gravaEntrada(*db, loja, h, codEntrada++, entrada, h.gerada.chave, insItem, insContabil, insMov, true);
        ++feitos;
    }
    m_resumo.historico += feitos;
    // Invoices of the list already posted.
    for (const NotaDemo& n : m_notas) {
        if (n.loja != loja || !n.lancada) continue;
        // Posted 2 to 31 hours after issue. An entry that would fall after the base date is moved
        // to 23:30 of that day, still later than the latest issue hour.
        QDateTime entrada = n.data.addSecs(3600 * (2 + n.nsu % 30));
        if (entrada.date() > m_base) entrada = QDateTime(m_base, QTime(23, 30));
        gravaEntrada(*db, loja, n, codEntrada++, entrada, n.gerada.chave, insItem, insContabil, insMov,
                     false);
        ++m_resumo.lancadas;
    }
    th.commit();

    // Purchase orders: matching some invoices (a few lines off), linked for the posted ones, plus open
    // orders.
    Transaction tp(*db);
    Query insPed = db->prepara(
        QStringLiteral("INSERT INTO PEDIDO_COMPRA (NUM_PED, COD_FORN, COD_PROD, DESCRICAO, "
                       "QTDE_PED, VLR_CUSTO_PRD, FLG_UNIDADE, DATA_GRV, DATA_PREV_ENTREGA) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // A stream for this store's orders and counts; changes here leave other stores and the
    // invoices as they were.
    Sorteio rp(m_o.semente * 77 + quint64(loja));
    // Raised to the highest order written below, so the open orders continue after it without
    // reusing a number.
    int ultimoPedido = 5000;
    // What the item check finds for an item: its barcode (a GTIN-14 written with a leading zero finds no
    // product), its package barcode, or the supplier's link of its code.
    auto achado = [](const ItemForn& it) {
        // The leading zero matters just for items identified by product barcode, where it makes
        // the lookup miss.
        return it.produto >= 0 && !(it.ident == Ident::Ean && it.cEAN.startsWith(QLatin1Char('0')));
    };
    for (const NotaDemo& n : m_notas) {
        // An invoice may name an order that is not written here, when the store does not know its
        // supplier.
        if (n.loja != loja || n.pedido == 0) continue;
        const FornDemo& f = m_forn[size_t(n.forn)];
        if (!f.cadastrado || f.semCadastroEm.count(loja)) continue;
        // Most orders match the invoice (by the factor when the invoiced unit is a box); some have a line
        // off, some lack one of the invoice's goods.
        const double s = rp.real(0, 1);
        // Of the orders, 60 percent match, 20 percent have a wrong quantity and 20 percent lack a
        // product. A single-line invoice cannot lack one, or the order would be empty, so it then
        // matches.
        const bool diverge = s >= 0.6 && s < 0.8;
        const bool falta = s >= 0.8 && n.itens.size() > 1;
        // The number of items stands for "none missing", an index the loop does not reach.
        const size_t faltante = falta ? size_t(rp.entre(0, int(n.itens.size()) - 1)) : n.itens.size();
        const QDate gravado = n.data.date().addDays(-rp.entre(2, 12));
        PedidoNotaDemo pn;
        pn.banco = m_lojas[size_t(loja)].banco;
        pn.num_ped = n.pedido;
        pn.chave = n.gerada.chave;
        pn.naNota = n.pedidoNaNota;
        pn.vinculado = n.lancada;
        bool todosAchados = true;
        for (size_t k = 0; k < n.itens.size(); ++k) {
            const ItemNota& in = n.itens[k];
            const ItemForn& it = f.itens[size_t(in.itemForn)];
            // Judged before the missing line is skipped, because the check looks at the invoice's
            // goods and not at the order's.
            todosAchados = todosAchados && achado(it);
            pn.porFator = pn.porFator || it.fator != 1;
            if (k == faltante) continue;
            const ProdutoDemo& p = m_produtos[size_t(it.produto)];
            double qtde = std::round(in.qtde * it.fator * 1000) / 1000;
            // One invoiced unit too many on the first line: 5 boxes of 12 are 60 units, and the
            // order asks for 72.
            if (diverge && k == 0) qtde += std::max(1.0, it.fator);
            // Orders are in sales units, so the invoiced price is divided by the factor and kept
            // to six decimals.
            insPed.executa(Valores{n.pedido, f.cod, p.cod, p.descricao, qtde,
                                   r2(it.preco / it.fator * 10000) / 10000, p.unVenda, gravado,
                                   n.data.date().addDays(2)});
        }
        // The expected outcome of the check, kept in the summary: N when a product is not found or
        // not in the order, F when just a quantity differs, T when all agree. A product not found
        // outweighs a wrong quantity.
        pn.esperado = !todosAchados || falta ? 'N' : diverge ? 'F' : 'T';
        m_resumo.pedidosNotas.push_back(pn);
        ultimoPedido = std::max(ultimoPedido, n.pedido);
        ++m_resumo.pedidos;
        if (n.lancada)
            db->executa(
                QStringLiteral("INSERT INTO PEDIDO_COMPRA_VINC_NFE (NUM_PED, CHAVE_NFE) VALUES (?, ?)"),
                Valores{n.pedido, n.gerada.chave});
    }
    // Open orders that no invoice delivered yet.
    for (int k = 0; k < 6 && !m_forn.empty(); ++k) {
        // Six draws, but those that hit a supplier unknown to this store are dropped, so there may
        // be fewer open orders.
        const FornDemo& f = m_forn[size_t(rp.entre(0, int(m_forn.size()) - 1))];
        if (!f.cadastrado || f.semCadastroEm.count(loja) || f.itens.empty()) continue;
        // Taken after the checks, so skipped suppliers leave no gap in the numbers.
        const int num = ++ultimoPedido;
        const QDate gravado = m_base.addDays(-rp.entre(0, 10));
        const QDate entrega = m_base.addDays(rp.entre(1, 15));
        // The supplier's first four items, without those that have no product.
        for (int j = 0; j < std::min(4, int(f.itens.size())); ++j) {
            const ItemForn& it = f.itens[size_t(j)];
            if (it.produto < 0) continue;
            const ProdutoDemo& p = m_produtos[size_t(it.produto)];
            insPed.executa(Valores{num, f.cod, p.cod, p.descricao, double(rp.entre(1, 10)) * it.fator,
                                   p.custo, p.unVenda, gravado, entrega});
        }
        ++m_resumo.pedidos;
    }
    // Blind counts of some available invoices, in every state.
    Query insConf =
        db->prepara(QStringLiteral("INSERT INTO NFE_CONFERENCIA_CEGA (DATA_CONF, CHAVE_NFE, NUM_ITEM, "
                                   "COD_PROD_XML, COD_BARRAS_XML, DESCRICAO_XML, UN_XML, QTDE_XML, "
                                   "QTDE_CONFERIDA, FLG_STATUS, COD_FUNC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                   "?, ?)"));
    for (const NotaDemo& n : m_notas) {
        // The draw comes last in the condition, so it is made just for invoices that qualify:
        // available, not posted and not cancelled.
        if (n.loja != loja || n.lancada || n.cancelada || n.status != Status::Disponivel || !rp.chance(0.15))
            continue;
        const FornDemo& f = m_forn[size_t(n.forn)];
        // Open, finished and confirmed in turn, so that even a small demo shows every state.
        const QString status = QString(QLatin1Char("AFC"[m_resumo.conferencias % 3]));
        // An open count has no quantities yet and so cannot differ. For the others, about a third
        // have one unit too few on the first line.
        const bool diferenca = status != QLatin1String("A") && rp.chance(0.35);
        for (size_t k = 0; k < n.itens.size(); ++k) {
            const ItemNota& in = n.itens[k];
            const ItemForn& it = f.itens[size_t(in.itemForn)];
            // Null means not counted yet, which is different from a count of zero.
            const QVariant contada = status == QLatin1String("A")
                                         ? QVariant()
                                         : QVariant(diferenca && k == 0 ? in.qtde - 1 : in.qtde);
            // Leading zeros are taken off the supplier's code and the SEM GTIN text becomes an
            // empty barcode.
            insConf.executa(Valores{n.data.addDays(1), n.gerada.chave, int(k + 1),
                                    common::RemoveZerosEsquerda(it.cProd),
                                    it.cEAN == QLatin1String("SEM GTIN") ? QString() : it.cEAN,
                                    it.xProd.left(100), it.uCom, in.qtde, contada, status, rp.entre(1, 3)});
        }
        ++m_resumo.conferencias;
    }
    // The store's distribution counters.
    int ultimoNsu = 0;
    // The NSU sequence is common to all stores, so each takes the highest among its own invoices;
    // a store without any stays at 0.
    for (const NotaDemo& n : m_notas)
        if (n.loja == loja) ultimoNsu = std::max(ultimoNsu, n.nsu);
    db->executa(QStringLiteral("UPDATE LOJA SET ULTIMO_NSU = ?, ULTIMA_CONSULTA_NSU = ?"),
                Valores{ultimoNsu, QDateTime(m_base, QTime(6, 30))});
    tp.commit();
}

// Writes the distribution database: one row per invoice, the XML of the available ones, and extra
// rows for cancellations and correction letters. It needs the finished invoices, as key, total and
// XML come from the generator.
void Construtor::gravaNFe() {
    auto db = abre(BancoNFe);
    data::CriaEsquemaNFe(*db);
    Transaction t(*db);
    Query ins = db->prepara(QStringLiteral("INSERT INTO xml_nfedistribuicao (nsu, data, descricao, chnfe, "
                                           "valor_nf, cnpj, cnpj_loja, multilojas_id, "
                                           "tipo_operacao, schema_str, flg_manifestacao, tipo_manifestacao) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Query doc =
        db->prepara(QStringLiteral("INSERT INTO xml_documento (documento_xml, chave_nfe) VALUES (?, ?)"));
    // Events take numbers from 900001 on. Invoices start at 5000 or less and rise by at most 4
    // each, so the two ranges stay apart for more than 200000 invoices.
    int eventos = 900000;
    for (size_t k = 0; k < m_notas.size(); ++k) {
        const NotaDemo& n = m_notas[k];
        const LojaDemo& l = m_lojas[size_t(n.loja)];
        const FornDemo& f = m_forn[size_t(n.forn)];
        // Mode 2 leaves the CNPJ empty and mode 1 the id null, so that a row can name its store in
        // one way alone.
        const QVariant cnpjLoja = n.modoLoja == 2 ? QVariant(QString()) : QVariant(l.cnpj);
        const QVariant idLoja = n.modoLoja == 1 ? QVariant() : QVariant(l.id);
        ins.executa(Valores{n.nsu, n.data, f.razao, n.gerada.chave, n.gerada.vNF, f.doc, cnpjLoja, idLoja,
                            QStringLiteral("Saida"), QStringLiteral("resNFe"),
                            n.manifestacao.isEmpty() ? QStringLiteral("F") : QStringLiteral("T"),
                            n.manifestacao.isEmpty() ? QVariant() : QVariant(n.manifestacao)});
        // Without this row the invoice is listed but has no document; that is the whole difference
        // between the statuses in this database.
        if (n.status == Status::Disponivel) doc.executa(Valores{n.gerada.xml, n.gerada.chave});
        // The cancellation is a second row with the same access key, two hours after the invoice,
        // whose own row stays as it was.
        if (n.cancelada)
            ins.executa(Valores{++eventos, n.data.addSecs(7200), f.razao, n.gerada.chave, n.gerada.vNF, f.doc,
                                cnpjLoja, idLoja, QStringLiteral("Cancelamento"),
                                QStringLiteral("procEventoNFe"), QStringLiteral("F"), QVariant()});
        if (n.carta)
            ins.executa(Valores{++eventos, n.data.addSecs(5400), f.razao, n.gerada.chave, n.gerada.vNF, f.doc,
                                cnpjLoja, idLoja, QStringLiteral("CCe"), QStringLiteral("procEventoNFe"),
                                QStringLiteral("F"), QVariant()});
        // Cancelled is tested first, whatever the status, so each invoice is counted once and the
        // four counters add up to the total.
        if (n.cancelada)
            ++m_resumo.canceladas;
        else if (n.status == Status::Disponivel)
            ++m_resumo.disponiveis;
        else if (n.status == Status::Aguardando)
            ++m_resumo.aguardando;
        else
            ++m_resumo.indisponiveis;
        progresso(QStringLiteral("Gravando distribuição"), int(k + 1), int(m_notas.size()));
    }
    t.commit();
    m_resumo.notas = int(m_notas.size());
}

void Construtor::gravaLojas() {
    auto db = abre(BancoLojas);
    data::CriaEsquemaLojas(*db);
    Transaction t(*db);
    // Odd ids have their CNPJ with punctuation and even ones without, so readers must handle both.
    // Store 1 is the principal one.
    for (const LojaDemo& l : m_lojas)
        db->executa(
            QStringLiteral("INSERT INTO LOJA (ID, CNPJ, NOME, INSTANCIA, FLG_EMPRESA_REAL, NOME_BANCO, "
                           "CHK_PRINCIPAL, FLG_ATIVO) VALUES (?, ?, ?, '.', 'T', ?, ?, 'T')"),
            Valores{l.id, l.id % 2 ? common::FormataCNPJCPF(l.cnpj) : l.cnpj, l.fantasia, l.banco,
                    l.id == 1 ? QStringLiteral("T") : QStringLiteral("F")});
    // Rows the store list leaves out: the head office that is no store, and a store that closed.
    const int n = int(m_lojas.size());
    // Both rows take ids after the last store and CNPJs on the first store's base, with branch
    // numbers 0090 and 0091, beyond the nine stores generated here. The databases they name are
    // not created.
    db->executa(
        QStringLiteral(
            "INSERT INTO LOJA (ID, CNPJ, NOME, INSTANCIA, FLG_EMPRESA_REAL, NOME_BANCO, "
            "CHK_PRINCIPAL, FLG_ATIVO) VALUES (?, ?, 'ESCRITORIO CENTRAL', '.', 'F', 'VortaEscritorio', "
            "'F', 'T'), (?, ?, 'LOJA FECHADA', '.', 'T', 'VortaLojaAntiga', 'F', 'F')"),
        Valores{n + 1, nfe::CompletaCNPJ(m_lojas[0].cnpj.left(8) + QStringLiteral("0090")), n + 2,
                nfe::CompletaCNPJ(m_lojas[0].cnpj.left(8) + QStringLiteral("0091"))});
    t.commit();
}

void Construtor::gravaArquivosIni() {
    // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves no
    // half-written file under the real name.
    auto grava = [&](const QString& nome, const QString& texto) {
        QSaveFile f(m_pasta + nome);
        if (!f.open(QIODevice::WriteOnly) || f.write(texto.toUtf8()) < 0 || !f.commit())
            throw Erro(QStringLiteral("Não foi possível gravar %1.").arg(m_pasta + nome));
    };
    // No folder is written absolute, so that a copy of the demo folder works on its own files: the
    // server is the databases' folder relative to this one, and the XML folders are left to their
    // default, the XMLs folder of the program folder.
    grava(ArquivoConexao,
          QStringLiteral("[CONEXAO]\r\nDriver=SQLite\r\nServidor=%1\r\nBanco=%2\r\nMultiLoja=%3\r\n"
                         "Usuario=tarvix\r\n")
              .arg(PastaDados, m_lojas[0].banco)
              .arg(m_lojas.size() > 1 ? 1 : 0));
    grava(QStringLiteral("VortaNFE.ini"),
          QStringLiteral(
              "[CONFIG]\r\nNaoAtualizarProduto=Nao\r\nNomeArquivoChaveNF=Sim\r\nRecarregaNotas=Sim\r\n"
              "NotificaVersao=Nao\r\nRealizaDistribuicao=Nao\r\n"
              "ExigeAssinatura=Sim\r\nPermiteHomologacao=Nao\r\nPastaCertificadosConfiaveis=certificados\r\n"
              "\r\n[CER]\r\nSerie=\r\nNome=\r\nDoc=\r\nUF=\r\n"));
    // The demo authority that issued the certificates the demo invoices are signed with: trusted here,
    // so the demo shows the whole check.
    if (!QDir().mkpath(m_pasta + QStringLiteral("certificados")))
        throw Erro(QStringLiteral("Não foi possível criar a pasta %1.")
                       .arg(m_pasta + QStringLiteral("certificados")));
    // The folder must exist by now, since QSaveFile creates none. The ini file written before
    // names the same folder, so both have to change together.
    grava(QStringLiteral("certificados/ac-tarvix-demo.pem"), QString::fromLatin1(CertificadoRaizDemo()));
}

void Construtor::gravaArquivosXml() {
    if (!m_o.gravaArquivos) return;
    const QString pasta = m_pasta + QStringLiteral("XMLs/");
    // Writes a file for each invoice, also for those whose XML is not in the database. The name is
    // the access key with a fixed ending, by which preparaPasta finds the files again.
    for (size_t k = 0; k < m_notas.size(); ++k) {
        const NotaDemo& n = m_notas[k];
        QSaveFile f(pasta + n.gerada.chave + QStringLiteral("-procNFe.xml"));
        if (!f.open(QIODevice::WriteOnly) || f.write(n.gerada.xml.toUtf8()) < 0 || !f.commit())
            throw Erro(QStringLiteral("Não foi possível gravar %1.").arg(f.fileName()));
        ++m_resumo.arquivos;
        progresso(QStringLiteral("Gravando XMLs"), int(k + 1), int(m_notas.size()));
    }
}

// Checks the options before the folder is touched, makes everything in memory, derives the history
// from the invoices, and then writes. The writing order is stores, distribution, store list, ini
// files and XML files; the summary is filled along the way.
ResumoDemo Construtor::executa() {
    if (m_o.lojas < 1 || m_o.lojas > 9)
        throw Erro(QStringLiteral("O número de lojas deve estar entre 1 e 9."));
    // The lower limit stays above the 35 categories, so that none is without products when
    // suppliers choose their goods.
    if (m_o.produtos < 50) throw Erro(QStringLiteral("A demonstração precisa de ao menos 50 produtos."));
    if (m_o.notas < 0) throw Erro(QStringLiteral("O número de notas não pode ser negativo."));
    preparaPasta();
    m_resumo.pasta = m_pasta;
    criaLojas();
    criaProdutos();
    criaFornecedores();
    // Each step draws on the ones before it: suppliers need products and stores, and invoices need
    // suppliers with their items.
    criaNotas();
    // The history each store needs: most (product, invoice CFOP, CST) of the goods it receives were decided
    // before in a past entry of the same supplier.
    for (int l = 0; l < int(m_lojas.size()); ++l) {
        std::map<int, std::set<int>> porFornecedor; // supplier -> supplier items
        std::set<QString> vistos;
        for (const NotaDemo& n : m_notas) {
            if (n.loja != l) continue;
            const FornDemo& f = m_forn[size_t(n.forn)];
            if (!f.cadastrado || f.semCadastroEm.count(l)) continue;
            for (const ItemNota& in : n.itens) {
                const ItemForn& it = f.itens[size_t(in.itemForn)];
                if (it.produto < 0) continue;
                // Supplier, item and bonus flag together make one decision, because a bonus is
                // posted under another type; each is taken once per store.
                const QString chave =
                    QStringLiteral("%1|%2|%3|%4").arg(n.forn).arg(in.itemForn).arg(in.bonificado);
                if (vistos.count(chave)) continue;
                vistos.insert(chave);
                // About one in eight decisions was never made: those goods wait for the desk.
                if ((m_produtos[size_t(it.produto)].cod * 7 + n.forn * 3 + l) % 8 == 0) continue;
                // Supplier and bonus flag share one key: supplier 7 with a bonus is 15, which the
                // loop below splits into 15 / 2 = 7 and a remainder of 1.
                porFornecedor[n.forn * 2 + (in.bonificado ? 1 : 0)].insert(in.itemForn);
            }
        }
        for (const auto& [chave, itens] : porFornecedor) {
            const int forn = chave / 2;
            const bool bonificado = chave % 2;
            std::vector<int> lista(itens.begin(), itens.end());
            // Fifteen lines per past invoice at most: 32 items become invoices of 15, 15 and 2
            // lines.
            for (size_t ini = 0; ini < lista.size(); ini += 15) {
                NotaDemo h;
                h.forn = forn;
                h.loja = l;
                h.data =
                    QDateTime(m_base.addDays(-m_r.entre(45, 400)), QTime(m_r.entre(8, 17), m_r.entre(0, 59)));
                for (size_t j = ini; j < std::min(lista.size(), ini + 15); ++j) {
                    const ItemForn& it = m_forn[size_t(forn)].itens[size_t(lista[j])];
                    ItemNota in;
                    in.itemForn = lista[j];
                    // Quantities are drawn anew, with no relation to the current invoice; what the
                    // history passes on is the type and the CFOP.
                    in.qtde = it.uCom == QLatin1String("KG") ? std::round(m_r.real(5, 40) * 1000) / 1000
                                                             : double(m_r.entre(1, 12));
                    in.desconto = 0;
                    in.bonificado = bonificado;
                    h.itens.push_back(in);
                }
                // The flag selects the lower number range and the supplier's old item codes, and
                // leaves out any order number.
                geraNota(h, true);
                m_historico[l].push_back(std::move(h));
            }
        }
        // Sorted once all are made, so gravaLoja gives out entry codes in the order of the invoice
        // dates.
        std::stable_sort(m_historico[l].begin(), m_historico[l].end(),
                         [](const NotaDemo& a, const NotaDemo& b) { return a.data < b.data; });
    }
    // Counts invoice lines, not different goods: an unknown item on three invoices counts three
    // times.
    for (const NotaDemo& n : m_notas)
        for (const ItemNota& in : n.itens)
            if (m_forn[size_t(n.forn)].itens[size_t(in.itemForn)].produto < 0) ++m_resumo.itensSemProduto;
    // The history of all stores is complete by now, so the writing makes no more draws from the
    // main stream.
    for (int l = 0; l < int(m_lojas.size()); ++l) {
        progresso(QStringLiteral("Gravando lojas"), l, int(m_lojas.size()));
        gravaLoja(l);
        m_resumo.bancos << m_lojas[size_t(l)].banco;
    }
    // The loop reports before each store, so this last call brings the progress to its full count.
    progresso(QStringLiteral("Gravando lojas"), int(m_lojas.size()), int(m_lojas.size()));
    gravaNFe();
    gravaLojas();
    gravaArquivosIni();
    gravaArquivosXml();
    return m_resumo;
}

} // namespace

// Two digits with a leading zero: store 3 gives VortaLoja03. The number is the id counted from 1,
// not the index.
QString NomeBancoDemo(int loja) {
    return QStringLiteral("VortaLoja%1").arg(loja, 2, 10, QLatin1Char('0'));
}

ResumoDemo CriaDemo(const QString& pasta, const OpcoesDemo& opcoes) {
    // A blank name is refused before the constructor turns it into an absolute path.
    if (pasta.trimmed().isEmpty()) throw Erro(QStringLiteral("Informe a pasta da demonstração."));
    Construtor c(pasta, opcoes);
    return c.executa();
}

} // namespace tarvix::demo
