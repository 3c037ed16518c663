#include "app/controle_entrada.h"
#include "app/sessao.h"
#include "data/dm_dados.h"
#include "entry/documento_entrada.h"

#include "support/entrada_demo.h"

#include <gtest/gtest.h>

using namespace tarvix;

// An invoice handed over as XML text (the main window's list, AbreXml) is checked by that very text: a
// signed demo invoice loads and may be posted, whichever way it arrives.
TEST(EntradaPorTexto, NotaAssinadaPassaPelaConferenciaDeConfianca) {
    teste::DemoEntrada demo;
    common::InteracaoColetora interacao;
    std::unique_ptr<app::Sessao> sessao = demo.sessao(interacao);
    const auto nota = demo.nota(701, {teste::Vinculo::Produto});
    const struct {
        const char* nome;
        std::function<bool(app::ControleEntrada&)> carrega;
    } casos[] = {
        {"texto", [&](app::ControleEntrada& c) { return c.CarregaXml(nota.gerada.xml); }},
        {"modelo da lista",
         [&](app::ControleEntrada& c) {
             nfe::TNFe n;
             sessao->dm->CarregaTextXML(nota.gerada.xml, n);
             n.TextoXml = nota.gerada.xml;
             return c.CarregaModelo(n);
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        interacao.mensagens.clear();
        app::ControleEntrada c(*sessao);
        ASSERT_TRUE(caso.carrega(c));
        EXPECT_TRUE(c.Carregada());
        EXPECT_FALSE(c.Documento().Estado.Confianca.recusada())
            << interacao.mensagens.join(u'|').toStdString();
    }
}
