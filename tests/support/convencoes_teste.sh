#!/bin/sh
# The conventions check must bite: plant one violation of each kind in a scratch tree and expect each reported,
# while the clean files beside them pass.
set -u
CHECK=$1
FORMATO=$(dirname "$CHECK")/../.clang-format
T=$(mktemp -d) && trap 'rm -rf "$T"' EXIT
mkdir -p "$T/tools" "$T/src/ui/entry" "$T/src/entry" "$T/src/app" "$T/src/common" "$T/src/stock" "$T/src/gui" "$T/src/data" "$T/tests/ui"
cp "$FORMATO" "$T/.clang-format"
printf '#include <QString>\n\nint limpo();\n' >"$T/src/common/limpo.h"
printf '#include <QWidget>\n' >"$T/src/gui/main.cpp"
printf '#include "app/sessao.h"\n\n#include <QDialog>\n' >"$T/src/ui/entry/janela_ok.cpp"
printf '#include <QWidget>\n' >"$T/src/entry/logica.cpp"
printf '#include <QtCharts/QChart>\n' >"$T/src/app/grafico.h"
printf '#include "data/database.h"\n' >"$T/src/ui/entry/janela.cpp"
printf 'void f(TDMDados& dm);\n' >"$T/src/ui/entry/janela2.h"
printf 'bool f(const Db& db) { return db.dialect().sqlServer(); }\n' >"$T/src/stock/ramo.cpp"
printf 'int  mal_formatado( ) ;\n' >"$T/src/common/feio.h"
printf '#include <QThreadPool>\n\nauto* p = QThreadPool::globalInstance();\n' >"$T/src/app/global.cpp"
printf 'void f() { QCoreApplication::processEvents(); }\n' >"$T/src/app/laco.cpp"
printf '#include "entry/documento_entrada.h"\n' >"$T/src/ui/entry/janela3.cpp"
printf 'bool f(const P& p) { return p.driver == data::Driver::SQLite; }\n' >"$T/src/data/ramo.cpp"
printf 'bool f(Driver d) { return Driver::SQLServer != d; }\n' >"$T/tools/ramo.cpp"
printf '#include <QColor>\n' >"$T/src/app/cor.h"
printf '#include <QtGui/QImage>\n' >"$T/src/app/imagem.h"
printf '#include <QSortFilterProxyModel>\n' >"$T/src/app/filtro_ok.h"
printf 'bool f(const P& p) {\n    return p.driver == Driver::SQLite;\n}\n' >"$T/src/data/database.cpp"
printf 'namespace {\nQString g_pasta;\n}\n' >"$T/src/common/pasta_global.cpp"
printf 'void f() {\n    static QString pastaPrograma;\n}\n' >"$T/src/data/pasta_estatica.cpp"
printf 'void f() {\n    common::DefinePastaAplicacao(p);\n}\n' >"$T/tools/pasta_define.cpp"
printf '#include "data/dm_dados.h"\n' >"$T/tests/ui/test_janela.cpp"
printf '#include "support/principal_teste.h"\n' >"$T/tests/ui/test_ok.cpp"
printf 'QString PastaProgramaDe(const QString& pasta);\nconst QString PastaDados = QStringLiteral("dados");\n' >"$T/src/common/pasta_ok.h"

out=$(sh "$CHECK" "$T"); rc=$?
echo "$out"
status=0
[ $rc -eq 1 ] || { echo "FALHA: saída $rc, esperado 1"; status=1; }
for esperado in "camadas: src/entry/logica.cpp" "camadas: src/app/grafico.h" "camadas: src/ui/entry/janela.cpp" \
                "camadas: src/ui/entry/janela2.h" "dialeto: src/stock/ramo.cpp" "formato: src/common/feio.h" \
                "segundo-plano: src/app/global.cpp" "segundo-plano: src/app/laco.cpp" \
                "camadas: src/ui/entry/janela3.cpp" "dialeto: src/data/ramo.cpp" "dialeto: tools/ramo.cpp" \
                "camadas: src/app/cor.h" "camadas: src/app/imagem.h" "pasta: src/common/pasta_global.cpp" \
                "pasta: src/data/pasta_estatica.cpp" "pasta: tools/pasta_define.cpp" "camadas: tests/ui/test_janela.cpp"; do
  echo "$out" | grep -qF "$esperado" || { echo "FALHA: não acusou $esperado"; status=1; }
done
for limpo in limpo.h gui/main.cpp janela_ok.cpp filtro_ok.h database.cpp pasta_ok.h test_ok.cpp; do
  echo "$out" | grep -qF "$limpo" && { echo "FALHA: acusou $limpo"; status=1; }
done

rm -f "$T/src/entry/logica.cpp" "$T/src/app/grafico.h" "$T/src/ui/entry/janela.cpp" "$T/src/ui/entry/janela2.h" \
      "$T/src/stock/ramo.cpp" "$T/src/common/feio.h" "$T/src/app/global.cpp" "$T/src/app/laco.cpp" \
      "$T/src/ui/entry/janela3.cpp" "$T/src/data/ramo.cpp" "$T/tools/ramo.cpp" "$T/src/app/cor.h" "$T/src/app/imagem.h" \
      "$T/src/common/pasta_global.cpp" "$T/src/data/pasta_estatica.cpp" "$T/tools/pasta_define.cpp" \
      "$T/tests/ui/test_janela.cpp"
sh "$CHECK" "$T" >/dev/null || { echo "FALHA: árvore limpa recusada"; status=1; }
exit $status
