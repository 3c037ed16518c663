#include "instalacao_teste.h"

#include "common/formatos.h"
#include "common/ini.h"
#include "data/conexao_adm.h"
#include "data/esquema_erp.h"
#include "data/inicializacao.h"
#include "data/manutencao.h"
#include "nfe/chave_acesso.h"

#include <QDir>

namespace tarvix::teste {

QString ChaveTeste(int numero) {
    const QString base = QStringLiteral("3526124455566600017755001%1%2")
                             .arg(numero, 9, 10, QLatin1Char('0'))
                             .arg(numero, 9, 10, QLatin1Char('0'));
    return base.left(43) + QString::number(nfe::DigitoChave(base.left(43)));
}

Instalacao::Instalacao() {
    QDir().mkpath(pastaDados());
    common::GravaValorIni(programa.arquivo(QStringLiteral("VortaCon.ini")), QStringLiteral("CONEXAO"),
                          QStringLiteral("Driver"), QStringLiteral("SQLite"));
    common::GravaValorIni(programa.arquivo(QStringLiteral("VortaCon.ini")), QStringLiteral("CONEXAO"),
                          QStringLiteral("Servidor"), pastaDados());
    common::GravaValorIni(programa.arquivo(QStringLiteral("VortaCon.ini")), QStringLiteral("CONEXAO"),
                          QStringLiteral("Banco"), QStringLiteral("loja"));
    {
        data::ParametrosConexao p;
        p.servidor = pastaDados();
        p.banco = QStringLiteral("loja");
        p.criaSeAusente = true;
        data::Database loja(p);
        data::CriaEsquemaLoja(loja);
        data::VerificaEstruturaBanco(loja);
        loja.executa(
            QStringLiteral("INSERT INTO LOJA (COD_LOJA, CNPJ, RAZAO_SOCIAL, NOME_REDUZIDO, UF) VALUES "
                           "(1, ?, 'LOJA TESTE LTDA', 'LOJA TESTE', 'SP')"),
            data::Valores{CnpjLoja});
        loja.executa(QStringLiteral(
            "INSERT INTO CONFIGURACAO (COD_LOJA, ESTOQUE, CHK_REPLICA_FORN) VALUES (1, 'F', 'F')"));
        loja.executa(QStringLiteral("INSERT INTO CATALOGO_TABELAS (ID, NOME) VALUES (7, 'ITEMS_ENTRADA')"));
        loja.executa(QStringLiteral(
            "INSERT INTO CFOP (COD_CFOP, DESCRICAO, CHK_BONIFICA) VALUES (1, '1102', 'F'), (2, '1403', 'F'), "
            "(3, '2102', 'F'), (4, '2403', 'F'), (5, '1910', 'T'), (6, '2910', 'T')"));
        loja.executa(QStringLiteral(
            "INSERT INTO PROD_CST (COD_CST, CST, COD_ORIGEM, COD_TRIBUTACAO, CHK_SIMPLES_NACIONAL, "
            "CHK_ICMS_ST, "
            "CHK_CALC_BASE, CHK_CALC_SUBST) VALUES (1, '000', '0', '00', 'F', 'F', 'T', 'F'), "
            "(2, '060', '0', '60', 'F', 'T', 'F', 'T'), (3, '010', '0', '10', 'F', 'T', 'T', 'T'), "
            "(4, '040', '0', '40', 'F', 'F', 'F', 'F'), (5, '102', '1', '02', 'T', 'F', 'F', 'F')"));
        data::ParametrosConexao n = p;
        n.banco = data::BancoNFe;
        data::Database nfe(n);
        data::CriaEsquemaNFe(nfe);
    }
    common::IniciaContexto(ctx, programa.caminho());
    common::DefineInteracaoPadrao(&interacao);
    dm = std::make_unique<data::TDMDados>(ctx.ConfigSistema, ctx.Aplicacao);
    const data::ResultadoInicializacao r = data::InicializaConexoes(*dm);
    if (!r.conectado) throw common::Erro(r.erroConexao);
}

Instalacao::~Instalacao() {
    common::DefineInteracaoPadrao(nullptr);
    dm.reset();
}

void Instalacao::produto(int codigo, const QString& barras, const QString& unidade, double fator,
                         const QString& ncm) {
    db().executa(
        QStringLiteral("INSERT INTO PRODUTO (COD_LOJA, COD_PROD, CODIGO_BARRAS, DESCRICAO, CHK_ATIVO, "
                       "FLG_UNIDADE_VENDA, FLG_UNIDADE_COMPRA, VLR_FATOR_CONV_COMPRA, VLR_ULTIMO_CUSTO, "
                       "COD_NCM, COD_GRUPO_FINANC, QTDE_DEPOSITO, QTDE_ESTOQUE_LOJA) "
                       "VALUES (1, ?, ?, ?, 'T', ?, ?, ?, 1.5, ?, 3, 0, 0)"),
        data::Valores{codigo, barras, QStringLiteral("PRODUTO %1").arg(codigo), unidade, unidade, fator,
                      ncm.isEmpty() ? QVariant() : QVariant(ncm)});
}

void Instalacao::historico(int produto, const QString& cfopDoc, const QString& cst3, const QString& cfop,
                           int tipo) {
    const int entrada = ++m_historicos;
    db().executa(
        QStringLiteral("INSERT INTO ENTRADA_ESTOQUE (COD_LOJA, COD_ENTRADA, DATA_ENTRADA, HORA, COD_FORN, "
                       "DOCUMENTO_NF, SERIE, MODELO, VLR_TOTAL) VALUES (1, ?, '2026-01-10', "
                       "'2026-01-10 10:00:00', 99, ?, '1', '55', 0)"),
        data::Valores{entrada, QString::number(entrada)});
    db().executa(
        QStringLiteral("INSERT INTO ITEMS_ENTRADA (COD_LOJA, COD_ENTRADA, COD_ITEM_ENTRADA, COD_PROD, "
                       "QUANTIDADE, CFOP_DOCUMENTO, CST_DOCUMENTO, CFOP, COD_TIPO, CHK_ESTOQUE, VLR_TOTAL) "
                       "VALUES (1, ?, 1, ?, 1, ?, ?, ?, ?, 'T', 0)"),
        data::Valores{entrada, produto, cfopDoc, cst3, cfop, tipo});
}

nfe::TNFe Instalacao::nota(int numero, const std::vector<ItemTeste>& itens, double frete,
                           double descontoNota) {
    nfe::TNFe n;
    n.Chave = ChaveTeste(numero);
    n.SerieNF = QStringLiteral("1");
    n.NumeroNF = QString::number(numero);
    n.TipoNF = QStringLiteral("1");
    n.DataEmissao = QDate::currentDate().addDays(-2);
    n.Emitente.CNPJ = CnpjFornecedor;
    n.Emitente.Razao = QStringLiteral("DISTRIBUIDORA DE BEBIDAS EXEMPLO LTDA");
    n.Emitente.Fantasia = QStringLiteral("BEBIDAS EXEMPLO");
    n.Emitente.IE = QStringLiteral("0620012340099");
    n.Emitente.Endereco.Logradouro = QStringLiteral("RUA DAS INDUSTRIAS");
    n.Emitente.Endereco.Numero = 100;
    n.Emitente.Endereco.Bairro = QStringLiteral("CENTRO");
    n.Emitente.Endereco.Municipio = QStringLiteral("BELO HORIZONTE");
    n.Emitente.Endereco.UF = QStringLiteral("MG");
    n.Emitente.Endereco.CodUF = QStringLiteral("31");
    n.Emitente.Endereco.CodMunicipio = QStringLiteral("06200");
    n.Emitente.Endereco.CEP = QStringLiteral("30110000");
    n.Emitente.Telefones.push_back({QString(), QStringLiteral("3133334444"), nfe::TTipoTel::Comercial});
    n.Destinatario.CNPJ = CnpjLoja;
    n.Destinatario.Razao = QStringLiteral("LOJA TESTE LTDA");
    n.Destinatario.Endereco.UF = QStringLiteral("SP");
    n.Destinatario.Telefones.push_back({});
    int i = 0;
    for (const ItemTeste& t : itens) {
        nfe::TProduto p;
        p.NumItem = ++i;
        p.Codigo = t.codigo.isEmpty() ? QStringLiteral("F%1").arg(i) : t.codigo;
        p.CodigoEAN = t.ean;
        p.Descricao = QStringLiteral("ITEM %1 DA NOTA").arg(i);
        p.NCM = t.ncm;
        p.CFOP = t.cfop;
        p.UnidadeCompra = QStringLiteral("CX");
        p.Quantidade = t.quantidade;
        p.ValorTotal = t.valor;
        p.ValorDesconto = t.desconto;
        p.IndicadorTotal = 1;
        p.ICMS_Origem = 0;
        p.ICMS_CST = t.cst;
        p.ICMS_Valor_BC = t.baseIcms;
        p.ICMS_Perc_ICMS = t.aliqIcms;
        p.ICMS_Valor_ICMS = t.baseIcms * t.aliqIcms / 100;
        p.ICMS_Valor_ICMS_ST = t.st;
        p.ICMS_Valor_BC_ST = t.st > 0 ? t.valor * 1.4 : 0;
        p.IPI_CST = t.ipi > 0 ? QStringLiteral("50") : QString();
        p.IPI_Valor_IPI = t.ipi;
        p.PIS_CST = QStringLiteral("01");
        p.COFINS_CST = QStringLiteral("01");
        n.Produtos.push_back(p);
        n.ValorProdutos += t.valor;
        n.ValorDesc += t.desconto;
        n.ValorST += t.st;
        n.ValorIPI += t.ipi;
        n.ValorBaseCalculoICMS += t.baseIcms;
        n.ValorICMS += p.ICMS_Valor_ICMS;
    }
    n.ValorFrete = frete;
    n.ValorDesc += descontoNota;
    n.ValorNF = n.ValorProdutos - n.ValorDesc + n.ValorST + n.ValorIPI + frete;
    for (const ItemTeste& t : itens)
        if (t.cst == QLatin1String("60")) n.ValorNF -= t.st; // retained ST is not charged again
    return n;
}

void Instalacao::guardaXml(const nfe::TNFe& nota) {
    dm->ConexaoNFE.executa(
        QStringLiteral("INSERT INTO xml_documento (chave_nfe, documento_xml) VALUES (?, ?)"),
        data::Valores{nota.Chave, QStringLiteral("<nfeProc><chNFe>%1</chNFe></nfeProc>").arg(nota.Chave)});
}

int Instalacao::conta(const QString& sql) {
    return db().escalar(sql).toInt();
}

std::unique_ptr<entry::DocumentoEntrada> Instalacao::documento() {
    return std::make_unique<entry::DocumentoEntrada>(*dm, interacao);
}

} // namespace tarvix::teste
