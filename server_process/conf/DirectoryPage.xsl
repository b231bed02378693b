<?xml version="1.0" encoding="UTF-8"?>
<!-- The layout shared by the directory and call-history pages. The including template names the
     page in $pageTitle. Data goes only into text: every field of an entry is a cell, a notice of
     the search (an entry holding only "Message") is a paragraph. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="utf-8" indent="yes"/>

  <xsl:template match="/">
    <html>
      <head>
        <title><xsl:value-of select="$pageTitle"/></title>
        <style type="text/css">
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; }
          td, th { border: 1px solid #c0c0c0; padding: 2px 6px; vertical-align: top; }
          th { background: #e8e8e8; }
        </style>
      </head>
      <body>
        <h1 align="left"><xsl:value-of select="$pageTitle"/></h1>
        <xsl:apply-templates select="*" mode="content"/>
      </body>
    </html>
  </xsl:template>

  <!-- A directory: its entries, then the search's notices. -->
  <xsl:template match="*" mode="content">
    <xsl:call-template name="entries">
      <xsl:with-param name="entries" select=".//Entry[not(Message)]"/>
    </xsl:call-template>
    <xsl:for-each select=".//Entry/Message">
      <p align="left"><xsl:value-of select="."/></p>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="entries">
    <xsl:param name="entries"/>
    <table>
      <xsl:for-each select="$entries">
        <tr>
          <xsl:for-each select="*">
            <td align="left"><b><xsl:value-of select="local-name()"/></b>: <xsl:value-of select="."/></td>
          </xsl:for-each>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>
</xsl:stylesheet>
